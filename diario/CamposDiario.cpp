/*
 * Checks the fields read from a fueling against limits no real sale reaches, and returns the
 * reason in Portuguese, or an empty text when the fields pass. Litres and the meter reading
 * (encerrante) are doubles, checked against plain maxima. Unit price and total are integers in
 * 1/10000 of a real, checked against limits kept in that same unit.
 */
#include "Diario.h"

#include "Regional.h"

#include <QStringList>

#include <cmath>

namespace {

// Beyond any pump: a fueling of more litres, a price or an amount this large is a garbled record.
constexpr double kLitrosMaximos = 100000;
constexpr double kEncerranteMaximo = 1e11;
// Example: a price of R$ 5,4321 is kept as 54321, far under 100 000 000; the limit itself reads as
// 10000 in the message.
constexpr qint64 kPrecoMaximo = qint64(10000) * 10000;     // R$ 10 000 a litre, in 1/10000
constexpr qint64 kValorMaximo = qint64(10000000) * 10000;  // R$ 10 000 000, in 1/10000

QString Confere(const QString& nome, double valor, double maximo)
{
    // NaN is caught first because it compares false with everything and would slip through both
    // range checks below.
    if (std::isnan(valor))
        return QStringLiteral("%1 não é um número").arg(nome);
    if (std::isinf(valor))
        return QStringLiteral("%1 %2 (infinito)").arg(nome, TextoNumeroC(valor));
    if (valor < 0)
        return QStringLiteral("%1 %2 (negativo)").arg(nome, TextoNumeroC(valor));
    if (valor > maximo)
        return QStringLiteral("%1 %2 (acima de %3)").arg(nome, TextoNumeroC(valor), QString::number(qint64(maximo)));
    return {};
}

QString Confere(const QString& nome, qint64 valor, qint64 maximo)
{
    // The amount is turned into reais only for the message. For example, 123456789 reads as
    // 12345.6789, and the limit shown is maximo / 10000.
    const double reais = double(valor) / 10000.0;
    if (valor < 0)
        return QStringLiteral("%1 %2 (negativo)").arg(nome, TextoNumeroC(reais));
    if (valor > maximo)
        return QStringLiteral("%1 %2 (acima de %3)").arg(nome, TextoNumeroC(reais), QString::number(maximo / 10000));
    return {};
}

} // namespace

QString MotivoCamposImpossiveis(const TCamposDiario& campos)
{
    QStringList erros{Confere(QStringLiteral("litragem"), campos.Litragem, kLitrosMaximos),
                      Confere(QStringLiteral("preço unitário"), campos.PrecoUnit, kPrecoMaximo),
                      Confere(QStringLiteral("valor total"), campos.ValorTotal, kValorMaximo),
                      Confere(QStringLiteral("encerrante"), campos.EncerranteFinal, kEncerranteMaximo)};
    // Only the checks that failed leave text. When two fail, their reasons are joined with "; "
    // after the fixed sentence.
    erros.removeAll(QString());
    if (erros.isEmpty())
        return {};
    return QStringLiteral("Abastecimento com valores que nenhuma venda tem, retido sem gravar: ")
        + erros.join(QStringLiteral("; ")) + QStringLiteral(".");
}
