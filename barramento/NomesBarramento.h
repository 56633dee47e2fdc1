#pragma once
// Where the station is on the system bus: the service owns the name and exports the object; the
// clients (linkorctl, the window) find it there. The interface is versioned: an incompatible
// change is a new interface beside this one.
#include <QRegularExpression>
#include <QString>

inline const QString kNomeBarramento = QStringLiteral("br.com.linkor.Posto");
inline const QString kCaminhoPosto = QStringLiteral("/br/com/linkor/Posto");
inline const QString kInterfacePosto = QStringLiteral("br.com.linkor.Posto1");
// The group whose members (and root) the bus lets talk to the service.
inline const QString kGrupoOperadores = QStringLiteral("linkor");
// The error an operator's step answers with when it did not do everything asked; its message is
// the operator's.
inline const QString kErroPosto = QStringLiteral("br.com.linkor.Posto1.Erro");
// Refusals at the service's door, before anything reaches the engine; each message is the
// operator's too. A caller the bus cannot name (it left, its uid has no login):
inline const QString kErroNaoAutorizado = QStringLiteral("br.com.linkor.Posto1.NaoAutorizado");
// An argument past its bounds (too many nozzles, a text too long or with control characters):
inline const QString kErroArgumentoInvalido = QStringLiteral("br.com.linkor.Posto1.ArgumentoInvalido");
// A client that already waits for as many answers as one client may:
inline const QString kErroOcupado = QStringLiteral("br.com.linkor.Posto1.Ocupado");

// Whether an error is one of the station's own, whose message is for the operator.
inline bool ErroDoPosto(const QString& nome)
{
    return nome.startsWith(kInterfacePosto + QLatin1Char('.'));
}

// The system bus's address for a new connection, without the bus's guid: a bus that restarted has
// another one, and the old one in the address would have the connection refused.
inline QString EnderecoBarramentoSistema()
{
    QString endereco = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (endereco.isEmpty())
        return QStringLiteral("unix:path=/run/dbus/system_bus_socket");
    static const QRegularExpression kGuid(QStringLiteral(",guid=[0-9a-fA-F]*"));
    return endereco.remove(kGuid);
}
