/*
 * Opens station files so that what is checked is the very file opened. The path is opened without
 * following links and without blocking. Then fstat on the descriptor must show a regular file with
 * an accepted owner; otherwise the descriptor is closed and EArquivoRecusado thrown. Helpers in
 * the anonymous namespace turn a refusal into its kind and a Portuguese reason, looking at what
 * lies at the path when the open itself failed. LeArquivoSeguro builds on that open and reads to
 * end of file.
 */
#include "ArquivoSeguro.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString NomeUsuario(uid_t uid)
{
    struct passwd registro {};
    struct passwd* achado = nullptr;
    // Scratch space for the record's strings; an entry too big for it makes the call fail, and the
    // uid number is shown instead.
    char area[4096];
    if (::getpwuid_r(uid, &registro, area, sizeof area, &achado) == 0 && achado)
        return QString::fromLocal8Bit(achado->pw_name);
    return QString::number(uid);
}

QString TipoDoArquivo(mode_t modo)
{
    if (S_ISDIR(modo))
        return QStringLiteral("uma pasta");
    if (S_ISFIFO(modo))
        return QStringLiteral("um pipe nomeado");
    if (S_ISCHR(modo) || S_ISBLK(modo))
        return QStringLiteral("um dispositivo");
    if (S_ISSOCK(modo))
        return QStringLiteral("um socket");
    return QStringLiteral("um arquivo de tipo especial");
}

QString TextoDoSistema(int erro)
{
    switch (erro) {
    case ENOENT:
        return QStringLiteral("o arquivo ou a pasta não existe");
    case EACCES:
    case EPERM:
        return QStringLiteral("sem permissão de acesso");
    default:
        return QString::fromLocal8Bit(std::strerror(erro));
    }
}

[[noreturn]] void RecusaTipo(const QString& caminho, mode_t modo)
{
    if (S_ISLNK(modo))
        throw EArquivoRecusado(caminho, TRecusaArquivo::Link, 0,
                               QStringLiteral("é um link simbólico, e o Linkor não segue links na pasta do posto"));
    throw EArquivoRecusado(caminho, TRecusaArquivo::NaoComum, 0,
                           QStringLiteral("não é um arquivo comum (é %1)").arg(TipoDoArquivo(modo)));
}

// An open that failed because of what is at the path (a link with O_NOFOLLOW, a pipe nobody
// reads, a folder opened for writing) is told by what is there; anything else by the system.
[[noreturn]] void RecusaAbertura(const QString& caminho, const QByteArray& nome, int erro)
{
    struct stat atual {};
    // lstat, not stat, so a link is reported as a link; if lstat fails too, or a regular file is
    // there, the open's own errno is reported.
    if (::lstat(nome.constData(), &atual) == 0 && !S_ISREG(atual.st_mode))
        RecusaTipo(caminho, atual.st_mode);
    throw EArquivoRecusado(caminho, TRecusaArquivo::Sistema, erro, TextoDoSistema(erro));
}

void ConfereDono(const QString& caminho, uid_t dono, TDonoArquivo aceito)
{
    const uid_t proprio = ::geteuid();
    // A uid 0 owner passes only for RootOuProprio: a root-owned configuration is read, a
    // root-owned log is refused.
    if (dono == proprio || (aceito == TDonoArquivo::RootOuProprio && dono == 0))
        return;
    const QString motivo = aceito == TDonoArquivo::RootOuProprio
        ? QStringLiteral("pertence ao usuário %1, e o Linkor só usa este arquivo se for de root ou de %2")
        : QStringLiteral("pertence ao usuário %1, e o Linkor só usa este arquivo se for de %2, o seu usuário");
    throw EArquivoRecusado(caminho, TRecusaArquivo::Dono, 0, motivo.arg(NomeUsuario(dono), NomeUsuario(proprio)));
}
} // namespace

EArquivoRecusado::EArquivoRecusado(const QString& caminho, TRecusaArquivo recusa, int erro, const QString& motivo)
    : EErro(recusa == TRecusaArquivo::Sistema
                ? QStringLiteral("Não foi possível abrir o arquivo %1: %2.").arg(caminho, motivo)
                : QStringLiteral("O arquivo %1 %2.").arg(caminho, motivo)),
      FRecusa(recusa), FErro(erro), FMotivo(motivo)
{
}

int AbreArquivoSeguro(const QString& caminho, int flags, TDonoArquivo dono, mode_t permissoes)
{
    const QByteArray nome = QFile::encodeName(caminho);
    int descritor = -1;
    // Retried while a signal interrupts it; O_NONBLOCK keeps an open on a named pipe from waiting
    // for its other end, and O_NOCTTY keeps a terminal device from becoming the controlling
    // terminal.
    do
        descritor = ::open(nome.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, permissoes);
    while (descritor < 0 && errno == EINTR);
    if (descritor < 0)
        RecusaAbertura(caminho, nome, errno);
    struct stat dados {};
    try {
        if (::fstat(descritor, &dados) != 0)
            throw EArquivoRecusado(caminho, TRecusaArquivo::Sistema, errno, TextoDoSistema(errno));
        if (!S_ISREG(dados.st_mode))
            RecusaTipo(caminho, dados.st_mode);
        ConfereDono(caminho, dados.st_uid, dono);
    } catch (...) {
        ::close(descritor);
        // Every refusal after the open closes the descriptor before rethrowing, so only a returned
        // descriptor is left open.
        throw;
    }
    return descritor;
}

QByteArray LeArquivoSeguro(const QString& caminho, TDonoArquivo dono)
{
    const int descritor = AbreArquivoSeguro(caminho, O_RDONLY, dono);
    QByteArray conteudo;
    char bloco[65536];
    for (;;) {
        const ssize_t n = ::read(descritor, bloco, sizeof bloco);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved before close, which may overwrite errno.
            const int erro = errno;
            ::close(descritor);
            throw EArquivoRecusado(caminho, TRecusaArquivo::Sistema, erro, TextoDoSistema(erro));
        }
        // An empty file gives an empty array.
        if (n == 0)
            break;
        conteudo.append(bloco, n);
    }
    ::close(descritor);
    return conteudo;
}
