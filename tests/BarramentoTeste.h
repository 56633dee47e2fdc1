#pragma once
// A private dbus-daemon set up like the system bus, with the package's policy file, for the tests
// of the station on the bus. It dies with the test.
#include "SimuladorTeste.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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

    // The file's group="linkor" stands for a group every Debian has (users, gid 100), so the test
    // needs no group of the package's on the machine and runs as root on a fresh system; everything
    // else in the file is taken as it is.
    bool IniciaBarramento()
    {
        QFile politica(QStringLiteral(LINKOR_POLITICA_BARRAMENTO));
        if (!politica.open(QIODevice::ReadOnly))
            return false;
        QByteArray texto = politica.readAll();
        texto.replace("group=\"linkor\"", "group=\"users\"");
        QFile modelo(QStringLiteral(LINKOR_BARRAMENTO_TESTE));
        if (!modelo.open(QIODevice::ReadOnly))
            return false;
        const QString configuracao = Publica.filePath("barramento.conf");
        const QString politicaTeste = Publica.filePath("br.com.linkor.Posto.conf");
        if (!Escreve(politicaTeste, texto)
            || !Escreve(configuracao, modelo.readAll()
                                          .replace("@SOQUETE@", Publica.filePath("bus").toUtf8())
                                          .replace("@POLITICA@", politicaTeste.toUtf8())))
            return false;
        Barramento.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        MorreComOTeste(Barramento);
        Barramento.start("dbus-daemon",
                         {"--config-file=" + configuracao, "--nofork", "--nopidfile", "--print-address=1"});
        if (!Barramento.waitForStarted(5000))
            return false;
        QElapsedTimer espera;
        espera.start();
        while (!Barramento.canReadLine() && espera.elapsed() < 30000)
            Barramento.waitForReadyRead(1000);
        Endereco = QString::fromUtf8(Barramento.readLine()).trimmed();
        return !Endereco.isEmpty();
    }

    void ParaBarramento()
    {
        Barramento.terminate();
        Barramento.waitForFinished(5000);
    }
};
