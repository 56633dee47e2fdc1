/*
 * Sends error messages and fueling log lines to their files through the context, and tracks
 * whether either file has stopped taking writes. A failed write is swallowed and sets FSemGravacao
 * once, emitting GravacaoAlterada. Descarrega then asks both logs to write what they hold, and
 * clears the state only when both succeed. Motivo and Causa report the fueling log's failure
 * first, and the error log's otherwise.
 */
#include "RegistroLogs.h"

#include "Contexto.h"
#include "Erro.h"
#include "Textos.h"

TRegistroLogs::TRegistroLogs(TContexto& contexto, QObject* parent) : QObject(parent), FContexto(contexto) {}

void TRegistroLogs::RegistraErro(const QString& mensagem)
{
    try {
        FContexto.GravaLogErro(mensagem);
    } catch (const std::exception&) {
        MarcaSemGravacao(); // kept by the log
    }
}

void TRegistroLogs::EscreveLinha(const QString& linha)
{
    try {
        FLogAbastecimentos.Acrescenta(FContexto.Relogio().PastaExecutavel()
                                          + NomeLogDoDia(FContexto.Relogio().Agora().date(), FContexto.Regional()),
                                      linha);
    } catch (const std::exception& e) {
        MarcaSemGravacao(); // the fueling is stored: its line is kept
        // Something planted at the day's file stays until someone removes it: the error log names
        // it once, when the first line is kept.
        if (FLogAbastecimentos.Causa() == TCausaFalhaLog::Recusado && FLogAbastecimentos.Retidas() == 1)
            RegistraErro(MensagemDe(e) + QStringLiteral(" (as linhas do dia ficam guardadas e são gravadas quando o "
                                                        "arquivo for apagado)"));
    }
    // Emitted whether the line was written or kept, so listeners see every line.
    emit LinhaLogEscrita(linha);
}

void TRegistroLogs::Descarrega()
{
    if (!FSemGravacao)
        return;
    const bool erros = FContexto.LogErros().Descarrega();
    // Both logs are flushed before the test, so a failing error log does not stop the fueling
    // log's lines from being written.
    const bool abastecimentos = FLogAbastecimentos.Descarrega();
    if (erros && abastecimentos) {
        FSemGravacao = false;
        RegistraErro(QStringLiteral("Os arquivos de log voltaram a aceitar gravação; as linhas retidas foram gravadas."));
        emit GravacaoAlterada();
    }
}

QString TRegistroLogs::Motivo() const
{
    return !FLogAbastecimentos.Motivo().isEmpty() ? FLogAbastecimentos.Motivo() : FContexto.LogErros().Motivo();
}

QString TRegistroLogs::Rastro(const TDadosAbastecimento& dados) const
{
    const TConfiguracaoRegional& regional = FContexto.Regional();
    // ValorTotal is divided by 10000: a stored 125000 becomes 12.5 before TextoNumero formats it.
    return QStringLiteral("ID: %1 Bico: %2 Data: %3 Hora: %4 Litros: %5 Valor: %6")
        .arg(StrZero(QString::number(dados.Id), 4), dados.Bico, dados.Data, dados.Hora,
             regional.TextoNumero(dados.Litragem), regional.TextoNumero(dados.ValorTotal / 10000.0));
}

void TRegistroLogs::MarcaSemGravacao()
{
    // Only the change into the failed state is signalled; later failures emit nothing.
    if (FSemGravacao)
        return;
    FSemGravacao = true;
    emit GravacaoAlterada();
}

TCausaFalhaLog TRegistroLogs::Causa() const
{
    return FLogAbastecimentos.Causa() != TCausaFalhaLog::Nenhuma ? FLogAbastecimentos.Causa()
                                                                 : FContexto.LogErros().Causa();
}
