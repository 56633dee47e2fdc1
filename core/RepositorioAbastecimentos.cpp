/*
 * Reads and writes the stored fuelings in MvAbast through six queries that share the CnTankora
 * connection, each given its statement once in the constructor and rebound on every call. Callers
 * can check a fueling by date, time and nozzle, or by ID, sequence and date. They can also insert
 * it and look for a copy already stored by litres or by totalizer, and EncerranteAnterior gives
 * the nozzle's previous totalizer. Every method except ExisteNaHora and Insere closes its query
 * before returning, so FMvAbast stays open between calls.
 */
#include "RepositorioAbastecimentos.h"

#include "Contexto.h"

// All six queries run on the same connection; each statement is set once here, and only the
// parameters change per call.
TRepositorioAbastecimentos::TRepositorioAbastecimentos(TContexto& contexto)
    : FMvAbast(&contexto.CnTankora()), FExiste(&contexto.CnTankora()), FInsere(&contexto.CnTankora()),
      FJaGravado(&contexto.CnTankora()), FMesmoEncerrante(&contexto.CnTankora()),
      FAnterior(&contexto.CnTankora())
{
    // Each branch names the whole unique key: prepared while MvAbast is still empty, an "In" on the
    // sequence was planned on the date index and read every fueling of the day, for as long as the
    // program ran.
    FJaGravado.DefineSQL(QStringLiteral("Select Hora, Sequencia From MvAbast Where ((Id = :PId And Sequencia = "
                                        ":PSequencia And Data = :PData) Or (Id = :PId And Sequencia = :PAnterior "
                                        "And Data = :PData)) And CodBico = :PCodBico "
                                        "And Litragem Between :PMinimo And :PMaximo"));
    // Found through the ID: a handful of rows over the years, where the date would read a whole day.
    FMesmoEncerrante.DefineSQL(QStringLiteral("Select Data, Hora, Sequencia From MvAbast Where Id = :PId And CodBico = :PCodBico "
                                              "And EncerranteFinal Between :PMinimo And :PMaximo"));
    // Asked only when a totalizer matched (a delivery again): a week of the date index at most.
    FAnterior.DefineSQL(QStringLiteral("Select First 1 EncerranteFinal From MvAbast Where CodBico = :PCodBico And "
                                       "Data Between :PDesde And :PData And (Data < :PData Or Hora < :PHora) "
                                       "Order By Data Desc, Hora Desc"));
    FMvAbast.setObjectName(QStringLiteral("MvAbast"));
    // Date and time are matched as the texts ExisteNaHora binds, not as a date value, unlike the
    // queries that bind a QDate.
    FMvAbast.DefineSQL(QStringLiteral("Select * From MvAbast      Where Data    = :PData    And   Hora    = "
                                      ":PHora    And   CodBico = :PCodBico"));
    FExiste.DefineSQL(QStringLiteral("Select * From MvAbast            Where ID        = :PID         And   "
                                     "Sequencia = :PSequencia  And   Data = :PData"));
    // Columns and parameters pair by position, fifteen of each, and Insere binds every one before
    // executing.
    FInsere.DefineSQL(QStringLiteral("INSERT into mvabast(           mvabast.Data,               mvabast.Hora,               mvabast.CodBico,            mvabast.Combustivel,        mvabast.Litragem,           mvabast.Valor,              mvabast.CodProd,            mvabast.CodGrade,           mvabast.CodFid,             mvabast.PrecoUnit,          mvabast.Desconto,           mvabast.Emitido,            mvabast.Id,                 mvabast.Sequencia,          mvabast.EncerranteFinal)  Values(                       :PData,                     :PHora,                     :PCodBico,                  :PCombustivel,              :PLitragem,                 :PValor,                    :PCodProd,                  :PCodGrade,                 :PCodFid,                   :PPrecoUnit,                :PDesconto,                 :PEmitido,                  :PId,                       :PSequencia,                :PEncerranteFinal)       "));
}

bool TRepositorioAbastecimentos::ExisteNaHora(const QString& dataComPontos, const QString& hora, const QString& codBico)
{
    FMvAbast.DefineTexto(QStringLiteral("PData"), dataComPontos);
    FMvAbast.DefineTexto(QStringLiteral("PHora"), hora);
    FMvAbast.DefineTexto(QStringLiteral("PCodBico"), codBico);
    // FMvAbast is left open after the check, unlike FExiste.
    FMvAbast.Abre();
    return !FMvAbast.Vazia();
}

bool TRepositorioAbastecimentos::ExisteAbastecimento(qint32 id, qint64 sequencia, const QString& dataComPontos)
{
    FExiste.DefineInteiro(QStringLiteral("PID"), id);
    FExiste.DefineInteiro(QStringLiteral("PSequencia"), sequencia);
    FExiste.DefineTexto(QStringLiteral("PData"), dataComPontos);
    FExiste.Abre();
    // Emptiness is read before Fecha, while the result is still open.
    const bool existe = !FExiste.Vazia();
    FExiste.Fecha();
    return existe;
}

void TRepositorioAbastecimentos::Insere(const TLinhaMvAbast& linha)
{
    FInsere.DefineData(QStringLiteral("PData"), linha.Data);
    FInsere.DefineTexto(QStringLiteral("PHora"), linha.Hora);
    FInsere.DefineTexto(QStringLiteral("PCodBico"), linha.CodBico);
    FInsere.DefineTexto(QStringLiteral("PCombustivel"), linha.Combustivel);
    FInsere.DefineDouble(QStringLiteral("PLitragem"), linha.Litragem);
    FInsere.DefineDouble(QStringLiteral("PValor"), linha.Valor);
    FInsere.DefineTexto(QStringLiteral("PCodProd"), linha.CodProd);
    FInsere.DefineTexto(QStringLiteral("PCodGrade"), linha.CodGrade);
    // Only a null CodFid binds SQL NULL; an empty but non-null text is stored as empty text.
    if (linha.CodFid.isNull())
        FInsere.DefineNuloTexto(QStringLiteral("PCodFid"));
    else
        FInsere.DefineTexto(QStringLiteral("PCodFid"), linha.CodFid);
    FInsere.DefineDouble(QStringLiteral("PPrecoUnit"), linha.PrecoUnit);
    FInsere.DefineDouble(QStringLiteral("PDesconto"), linha.Desconto);
    // Every new row starts with Emitido as "N"; TLinhaMvAbast carries no such field.
    FInsere.DefineTexto(QStringLiteral("PEmitido"), QStringLiteral("N"));
    FInsere.DefineInteiro(QStringLiteral("PId"), linha.Id);
    FInsere.DefineInteiro(QStringLiteral("PSequencia"), linha.Sequencia);
    FInsere.DefineDouble(QStringLiteral("PEncerranteFinal"), linha.EncerranteFinal);
    FInsere.Executa();
}

QList<TRepositorioAbastecimentos::TGravada> TRepositorioAbastecimentos::Gravadas(qint32 id, const QDate& data,
                                                                                 const QString& codBico,
                                                                                 double litragem, qint64 sequencia)
{
    // Litres travel as doubles: the same reading within half a millilitre.
    constexpr double kTolerancia = 0.0005;
    // Example: litragem 20.5 and sequencia 12 match rows of that ID, date and nozzle with sequence
    // 12 or 11 and litres between 20.4995 and 20.5005.
    FJaGravado.DefineInteiro(QStringLiteral("PId"), id);
    FJaGravado.DefineData(QStringLiteral("PData"), data);
    FJaGravado.DefineTexto(QStringLiteral("PCodBico"), codBico);
    FJaGravado.DefineInteiro(QStringLiteral("PSequencia"), sequencia);
    FJaGravado.DefineInteiro(QStringLiteral("PAnterior"), sequencia - 1);
    FJaGravado.DefineDouble(QStringLiteral("PMinimo"), litragem - kTolerancia);
    FJaGravado.DefineDouble(QStringLiteral("PMaximo"), litragem + kTolerancia);
    FJaGravado.Abre();
    QList<TGravada> gravadas;
    // One entry per matching row, with its sequence and time; the list is empty when none match,
    // and it may hold both sequences.
    for (; !FJaGravado.Fim(); FJaGravado.Proximo())
        gravadas.append({FJaGravado.CampoInteiro(QStringLiteral("Sequencia")), FJaGravado.CampoTexto(QStringLiteral("Hora"))});
    FJaGravado.Fecha();
    return gravadas;
}

std::optional<TRepositorioAbastecimentos::TGravada>
TRepositorioAbastecimentos::ComEncerrante(qint32 id, const QDate& data, const QString& codBico, double encerranteFinal)
{
    // Totalizers travel as doubles too: the same reading within half a millilitre.
    constexpr double kTolerancia = 0.0005;
    // The query filters only by ID, nozzle and a totalizer within half a millilitre (15234.12
    // gives 15234.1195 to 15234.1205). The date is not in the SQL, so it is compared below, row by
    // row.
    FMesmoEncerrante.DefineTexto(QStringLiteral("PCodBico"), codBico);
    FMesmoEncerrante.DefineInteiro(QStringLiteral("PId"), id);
    FMesmoEncerrante.DefineDouble(QStringLiteral("PMinimo"), encerranteFinal - kTolerancia);
    FMesmoEncerrante.DefineDouble(QStringLiteral("PMaximo"), encerranteFinal + kTolerancia);
    FMesmoEncerrante.Abre();
    std::optional<TGravada> achada;
    // Because !achada is tested first, the loop stops at the first row of the given date; rows of
    // other days with the same ID and totalizer are passed over.
    for (; !achada && !FMesmoEncerrante.Fim(); FMesmoEncerrante.Proximo())
        if (FMesmoEncerrante.Campo(QStringLiteral("Data")).toDate() == data)
            achada = TGravada{FMesmoEncerrante.CampoInteiro(QStringLiteral("Sequencia")),
                              FMesmoEncerrante.CampoTexto(QStringLiteral("Hora"))};
    FMesmoEncerrante.Fecha();
    return achada;
}

std::optional<double> TRepositorioAbastecimentos::EncerranteAnterior(const QString& codBico, const QDate& data,
                                                                    const QString& hora)
{
    FAnterior.DefineTexto(QStringLiteral("PCodBico"), codBico);
    // The window runs from seven days before up to the given date, and with the Data < PData Or
    // Hora < PHora test, rows on that date count only before hora. Hora is bound as text, so that
    // comparison is made on the text.
    FAnterior.DefineData(QStringLiteral("PDesde"), data.addDays(-7));
    FAnterior.DefineData(QStringLiteral("PData"), data);
    FAnterior.DefineTexto(QStringLiteral("PHora"), hora);
    FAnterior.Abre();
    std::optional<double> encerrante;
    // Only the newest earlier row is looked at. When its EncerranteFinal is null the result is
    // empty, with no search further back, just as when no row falls in the window.
    if (!FAnterior.Fim() && !FAnterior.CampoNulo(QStringLiteral("EncerranteFinal")))
        encerrante = FAnterior.Campo(QStringLiteral("EncerranteFinal")).toDouble();
    FAnterior.Fecha();
    return encerrante;
}
