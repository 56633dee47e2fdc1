#include "ServicoTempoLeitura.h"

#include "Erro.h"
#include "Linkor.h"


TServicoTempoLeitura::TServicoTempoLeitura(TLinkor& linkor) : FLinkor(linkor) {}

QString TServicoTempoLeitura::AlteraTempo(const QString& textoSegundos)
{
    // Jobs run between ticks, so no poll runs meanwhile. The timer is touched only when the interval
    // changes: a refused or repeated request, however often, never holds the next poll back.
    TCicloLeitura& ciclo = FLinkor.Ciclo();
    qint64 segundos = 0;
    try {
        segundos = LeInteiro(textoSegundos);
        // An interval of 0 or less would stop polling for good, also after the next start.
        if (segundos < 1)
            throw EErro(QStringLiteral(": o tempo deve ser de pelo menos 1 segundo."));
        // Past an hour no station means it: 99999 would poll once a day.
        if (segundos > TRepositorioParametros::kMaximoTempoLeitura)
            throw EErro(QStringLiteral(": o tempo deve ser de no máximo %1 segundos.")
                            .arg(TRepositorioParametros::kMaximoTempoLeitura));
        FLinkor.Parametros().AlteraTempoLeitura(segundos);
    } catch (const std::exception& e) {
        return TextoComCausa(QStringLiteral("Erro ao tentar alterar o tempo de leitura do concentrador"), e);
    }
    // A new interval restarts the countdown: the next poll comes one full interval after the click.
    if (ciclo.IntervaloLeitura() != segundos * 1000)
        ciclo.DefineIntervaloLeitura(static_cast<int>(segundos * 1000));
    return {};
}
