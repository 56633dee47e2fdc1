#pragma once
// LogOperacoes as the bus suites check it: each action's request line before its outcome line with
// the same number, named by the caller's bus connection, the chain intact; and the outcome lines
// reduced to what they check (time, user, action, nozzles, change, result).
#include "CadeiaLog.h"

#include <QStringList>
#include <QTest>

// The outcome lines as "time | user | action | nozzles | change | result"; fails the test when a
// line lacks its request or its client, or the chain breaks.
inline QStringList ResultadosOperacoes(const QStringList& linhas)
{
    QStringList resultados;
    QStringList pedidos;
    for (const QString& linha : linhas) {
        if (linha.count(QStringLiteral(" | ")) != 9) {
            QTest::qFail(qPrintable(QStringLiteral("line of another layout: ") + linha), __FILE__, __LINE__);
            continue;
        }
        const QString numero = linha.section(QStringLiteral(" | "), 1, 1);
        if (!linha.section(QStringLiteral(" | "), 4, 4).startsWith(QLatin1Char(':')))
            QTest::qFail(qPrintable(QStringLiteral("no bus client: ") + linha), __FILE__, __LINE__);
        if (linha.section(QStringLiteral(" | "), 2, 2) == QLatin1String("pedido")) {
            pedidos << numero;
            continue;
        }
        if (!pedidos.contains(numero))
            QTest::qFail(qPrintable(QStringLiteral("outcome without its request: ") + linha), __FILE__, __LINE__);
        resultados << linha.section(QStringLiteral(" | "), 0, 0) + QStringLiteral(" | ")
                + linha.section(QStringLiteral(" | "), 3, 3) + QStringLiteral(" | ")
                + linha.section(QStringLiteral(" | "), 5, 8);
    }
    if (VerificaCadeia(linhas).Quebrada != 0)
        QTest::qFail("LogOperacoes' chain breaks", __FILE__, __LINE__);
    return resultados;
}
