#pragma once
// A log whose lines are chained: each line ends with " | " and the hex SHA-256 of the previous
// line's hash followed by this line's text before that field (UTF-8). The first chained line of a
// file, and one that follows lines written before lines were chained, starts from kInicioCadeia.
// An edited, inserted or deleted line breaks the chain at the line after the change; only the
// last lines can go unnoticed, cut off together.
#include <QString>
#include <QStringList>

inline const QString kInicioCadeia = QString(64, QLatin1Char('0'));

// The line with its hash field: `corpo` + " | " + hash.
QString EncadeiaLinha(const QString& hashAnterior, const QString& corpo);
// The hash field of a chained line; empty for a line that has none (an older layout).
QString HashDaLinha(const QString& linha);
// The hash the next line starts from, after `ultima` (the file's last line; empty: none).
QString HashParaSeguir(const QString& ultima);

struct TVerificacaoCadeia {
    qsizetype Linhas = 0;      // lines read
    qsizetype SemCadeia = 0;   // lines from before the chain, all at the start of the file
    qsizetype Quebrada = 0;    // 1-based number of the first line that breaks the chain; 0: none
};
// Every line checked in order; a line without hash after a chained one breaks the chain.
TVerificacaoCadeia VerificaCadeia(const QStringList& linhas);
