#pragma once
// A private dbus-daemon set up like the system bus, with the package's policy file, for the tests
// and benchmarks that put the service on a bus of their own. The executable that includes this
// defines LINKOR_POLITICA_BARRAMENTO (the package's policy file) and LINKOR_BARRAMENTO_TESTE (the
// bus's configuration, with @SOQUETE@ and @POLITICA@ to fill in).
#include "SimuladorTeste.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Starts `barramento` with its socket and configuration in `pasta`; the bus's address, or empty
// when it did not come up. The policy file's group="linkor" stands for a group every Debian has
// (users, gid 100), so the caller needs no group of the package's on the machine and runs as root
// on a fresh system; everything else in the file is taken as it is.
inline QString IniciaBarramentoTeste(const QString& pasta, QProcess& barramento)
{
    const auto escreve = [](const QString& caminho, const QByteArray& conteudo) {
        QFile f(caminho);
        return f.open(QIODevice::WriteOnly) && f.write(conteudo) == conteudo.size();
    };
    QFile politica(QStringLiteral(LINKOR_POLITICA_BARRAMENTO));
    if (!politica.open(QIODevice::ReadOnly))
        return {};
    QByteArray texto = politica.readAll();
    texto.replace("group=\"linkor\"", "group=\"users\"");
    QFile modelo(QStringLiteral(LINKOR_BARRAMENTO_TESTE));
    if (!modelo.open(QIODevice::ReadOnly))
        return {};
    const QString configuracao = pasta + QStringLiteral("/barramento.conf");
    const QString politicaTeste = pasta + QStringLiteral("/br.com.linkor.Posto.conf");
    if (!escreve(politicaTeste, texto)
        || !escreve(configuracao, modelo.readAll()
                                      .replace("@SOQUETE@", (pasta + QStringLiteral("/bus")).toUtf8())
                                      .replace("@POLITICA@", politicaTeste.toUtf8())))
        return {};
    barramento.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    MorreComOTeste(barramento);
    barramento.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + configuracao,
                                                     QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                                                     QStringLiteral("--print-address=1")});
    if (!barramento.waitForStarted(5000))
        return {};
    QElapsedTimer espera;
    espera.start();
    while (!barramento.canReadLine() && espera.elapsed() < 30000)
        barramento.waitForReadyRead(1000);
    return QString::fromUtf8(barramento.readLine()).trimmed();
}

// Starts linkor-servico on the station folder `pasta`, its concentrator on the pseudo-terminal
// `link`, on the bus at `endereco` (empty: none), under the locale `regiao` (the station's own by
// default: prices written "6,55"). Its fueling lines are dropped; `canais` says what becomes of its
// standard error. False when it did not start.
inline bool IniciaServicoTeste(QProcess& servico, const QString& pasta, const QString& link, const QString& endereco,
                               const QString& regiao = QStringLiteral("pt_BR.UTF-8"),
                               QProcess::ProcessChannelMode canais = QProcess::ForwardedErrorChannel)
{
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("COMPANYTEC_PORTA1"), link);
    ambiente.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), endereco);
    ambiente.insert(QStringLiteral("LC_ALL"), regiao);
    servico.setProcessEnvironment(ambiente);
    servico.setWorkingDirectory(pasta);
    servico.setProcessChannelMode(canais);
    servico.setStandardOutputFile(QProcess::nullDevice());
    MorreComOTeste(servico);
    servico.start(Executavel(QStringLiteral("linkor-servico")), {QStringLiteral("--posto"), pasta});
    return servico.waitForStarted(5000);
}

// The bus as a member of a test: its folder, process and address.
class TBarramentoTeste {
public:
    QTemporaryDir Publica; // the bus's socket and configuration, and linkorctl: open to nobody
    QProcess Barramento;
    QString Endereco;

    static bool Escreve(const QString& caminho, const QByteArray& conteudo)
    {
        QFile f(caminho);
        return f.open(QIODevice::WriteOnly) && f.write(conteudo) == conteudo.size();
    }

    bool IniciaBarramento()
    {
        Endereco = IniciaBarramentoTeste(Publica.path(), Barramento);
        return !Endereco.isEmpty();
    }

    void ParaBarramento()
    {
        Barramento.terminate();
        Barramento.waitForFinished(5000);
    }
};
