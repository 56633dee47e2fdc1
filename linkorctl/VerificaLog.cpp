/*
 * Checks the LogOperacoes hash chain from a file on disk and prints one verdict line. VerificaLog
 * picks the path (the single argument, or LogOperacoes in the folder TRelogio reports for the
 * station), reads the file through LeArquivo, splits it into lines and hands them to
 * VerificaCadeia. A read failure travels as a thrown QString from LeArquivo to VerificaLog, which
 * prints it and returns 3.
 */
#include "VerificaLog.h"

#include "CadeiaLog.h"
#include "OpcoesPrograma.h"
#include "Relogio.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Writes one line, UTF-8 encoded, with its newline appended.
void Escreve(std::FILE* saida, const QString& texto)
{
    std::fputs((texto + QLatin1Char('\n')).toUtf8().constData(), saida);
}

// The whole file; a pipe or a device named by mistake is refused, never waited on.
QByteArray LeArquivo(const QString& caminho)
{
    // O_NONBLOCK makes opening a FIFO with no writer return at once instead of hanging, and
    // O_NOCTTY keeps a terminal from becoming the controlling one; the fstat check below then
    // refuses both.
    const int descritor = ::open(QFile::encodeName(caminho).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descritor < 0)
        throw QString::fromLocal8Bit(std::strerror(errno));
    QByteArray conteudo;
    struct stat dados {};
    // fstat looks at the descriptor actually opened, so the type checked is that of the file about
    // to be read.
    if (::fstat(descritor, &dados) != 0 || !S_ISREG(dados.st_mode)) {
        ::close(descritor);
        throw QStringLiteral("não é um arquivo comum");
    }
    char bloco[65536];
    for (;;) {
        const ssize_t n = ::read(descritor, bloco, sizeof bloco);
        // A read interrupted by a signal before any data is simply retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // errno is saved first because close may overwrite it.
            const int erro = errno;
            ::close(descritor);
            throw QString::fromLocal8Bit(std::strerror(erro));
        }
        // Zero bytes means end of file.
        if (n == 0)
            break;
        conteudo.append(bloco, n);
    }
    ::close(descritor);
    return conteudo;
}

} // namespace

int VerificaLog(const QStringList& argumentos)
{
    // The whole argument list is echoed so the user sees what was refused.
    if (argumentos.size() > 1) {
        Escreve(stderr, QStringLiteral("linkorctl: verifica-log aceita só um ARQUIVO: %1").arg(argumentos.join(' ')));
        return 2;
    }
    const QString caminho = argumentos.isEmpty()
        ? TRelogio(EscolhePastaPosto(QString())).PastaExecutavel() + QStringLiteral("LogOperacoes")
        : argumentos[0];
    QByteArray conteudo;
    try {
        conteudo = LeArquivo(caminho);
    } catch (const QString& motivo) {
        Escreve(stderr, QStringLiteral("linkorctl: não foi possível ler %1: %2").arg(caminho, motivo));
        return 3;
    }
    QStringList linhas;
    // Splitting on '\n' and chopping a trailing '\r' lets CRLF files verify like LF ones:
    // "a\r\nb\n" gives "a", "b" and a last empty piece.
    for (QByteArray linha : conteudo.split('\n')) {
        if (linha.endsWith('\r'))
            linha.chop(1);
        linhas << QString::fromUtf8(linha);
    }
    // The empty piece after a final newline is not a line of the log, so "a\nb\n" counts 2 lines,
    // not 3.
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    const TVerificacaoCadeia verificacao = VerificaCadeia(linhas);
    // A positive Quebrada is the line number reported as broken.
    if (verificacao.Quebrada > 0) {
        Escreve(stdout, QStringLiteral("LogOperacoes não íntegro: linha %1 alterada, inserida ou apagada")
                            .arg(verificacao.Quebrada));
        return 1;
    }
    QString texto = QStringLiteral("LogOperacoes íntegro: %1 linhas").arg(verificacao.Linhas);
    // Lines counted in SemCadeia are included in Linhas but named separately, because they were
    // not checked.
    if (verificacao.SemCadeia > 0)
        texto += QStringLiteral(" (as %1 primeiras de antes do encadeamento, sem verificação)").arg(verificacao.SemCadeia);
    Escreve(stdout, texto);
    return 0;
}
