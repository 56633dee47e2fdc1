#pragma once
// Files of the station folder (the INI files, the logs) are opened only in a way nothing planted
// there can turn against the station: a link is never followed, a named pipe or a device never
// waited on or written into, another user's file never used. Anyone of the station's group may
// create names in that folder.
#include "Erro.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Whose file Linkor accepts.
enum class TDonoArquivo {
    ProprioUsuario, // the logs: this process's user only
    RootOuProprio,  // the configuration: the technician's (root) or this process's user
};

// Why a file was refused.
enum class TRecusaArquivo {
    Sistema,  // the open failed (Erro() has the reason), the file may not even exist
    Link,     // a symbolic link
    NaoComum, // a folder, a named pipe, a device, a socket
    Dono,     // another user's file
};

class EArquivoRecusado : public EErro {
public:
    EArquivoRecusado(const QString& caminho, TRecusaArquivo recusa, int erro, const QString& motivo);
    TRecusaArquivo Recusa() const noexcept { return FRecusa; }
    // errno of the failed call; 0 for a file that opened and was refused.
    int Erro() const noexcept { return FErro; }
    // What is wrong, without the file's name: "é um link simbólico, ...".
    const QString& Motivo() const noexcept { return FMotivo; }

private:
    TRecusaArquivo FRecusa;
    int FErro;
    QString FMotivo;
};

// Opens `caminho` with `flags` (O_RDONLY, O_WRONLY | O_APPEND | O_CREAT ...) plus O_NOFOLLOW,
// O_NONBLOCK, O_NOCTTY and O_CLOEXEC; `permissoes` for a file it creates. The descriptor is handed
// back only for a regular file owned as `dono` allows; otherwise it is closed and
// EArquivoRecusado raised with the Portuguese reason.
int AbreArquivoSeguro(const QString& caminho, int flags, TDonoArquivo dono, mode_t permissoes = 0);
// The whole content of a file opened that way. Raises EArquivoRecusado (a missing file:
// Recusa() Sistema, Erro() ENOENT).
QByteArray LeArquivoSeguro(const QString& caminho, TDonoArquivo dono);
