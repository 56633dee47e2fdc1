/*
 * Builds and checks the chained log lines: EncadeiaLinha appends the hash field, HashDaLinha reads
 * it back, and VerificaCadeia recomputes each chained line from the hash of the one before,
 * starting at kInicioCadeia.
 */
#include "CadeiaLog.h"

#include <QCryptographicHash>

namespace {
const QString kSeparador = QStringLiteral(" | ");

// Only lowercase hex passes, the form toHex writes; an uppercase field counts as none.
bool EHex64(QStringView texto)
{
    if (texto.size() != 64)
        return false;
    for (const QChar c : texto)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}
} // namespace

QString EncadeiaLinha(const QString& hashAnterior, const QString& corpo)
{
    const QByteArray hash =
        QCryptographicHash::hash((hashAnterior + corpo).toUtf8(), QCryptographicHash::Sha256).toHex();
    return corpo + kSeparador + QString::fromLatin1(hash);
}

QString HashDaLinha(const QString& linha)
{
    // The last separator, so a " | " inside the body does not count.
    const qsizetype fim = linha.lastIndexOf(kSeparador);
    if (fim < 0)
        return {};
    const QStringView campo = QStringView(linha).mid(fim + kSeparador.size());
    return EHex64(campo) ? campo.toString() : QString();
}

QString HashParaSeguir(const QString& ultima)
{
    const QString hash = HashDaLinha(ultima);
    return hash.isEmpty() ? kInicioCadeia : hash;
}

TVerificacaoCadeia VerificaCadeia(const QStringList& linhas)
{
    TVerificacaoCadeia verificacao;
    QString anterior = kInicioCadeia;
    bool encadeado = false;
    for (const QString& linha : linhas) {
        ++verificacao.Linhas;
        const QString hash = HashDaLinha(linha);
        if (hash.isEmpty()) {
            if (encadeado) {
                verificacao.Quebrada = verificacao.Linhas;
                return verificacao;
            }
            ++verificacao.SemCadeia;
            continue;
        }
        encadeado = true;
        // The body is the line minus 67 characters (separator and hash): a 100-character line has
        // a 33-character body, and re-chaining it must give back the whole line.
        if (EncadeiaLinha(anterior, linha.left(linha.size() - 64 - kSeparador.size())) != linha) {
            verificacao.Quebrada = verificacao.Linhas;
            return verificacao;
        }
        anterior = hash;
    }
    return verificacao;
}
