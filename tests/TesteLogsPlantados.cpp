// Something planted where a log goes (a named pipe, a link, a folder, a device, another user's
// file): the engine never waits on it, names it in the error log (the error log itself on standard
// error), never writes through it, and every fueling is stored all the same. And a stop request
// ends the program promptly with a pipe at the day's log.
#include "ArquivosPlantados.h"
#include "LogOperacoes.h"
#include "PostoTeste.h"
#include "SimuladorTeste.h"

#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryFile>

#include <csignal>
#include <cstdio>

namespace {
// Standard error sent to a file of its own while it lives.
class TCapturaErroPadrao {
public:
    TCapturaErroPadrao()
    {
        FArquivo.open();
        std::fflush(stderr);
        FAntigo = ::dup(2);
        ::dup2(FArquivo.handle(), 2);
    }
    ~TCapturaErroPadrao() { Restaura(); }
    QString Texto()
    {
        Restaura();
        FArquivo.seek(0);
        return QString::fromUtf8(FArquivo.readAll());
    }

private:
    void Restaura()
    {
        if (FAntigo < 0)
            return;
        std::fflush(stderr);
        ::dup2(FAntigo, 2);
        ::close(FAntigo);
        FAntigo = -1;
    }
    QTemporaryFile FArquivo;
    int FAntigo = -1;
};
} // namespace

class TesteLogsPlantados : public QObject {
    Q_OBJECT

private slots:
    void LogPlantadoNaoParaAVenda_data()
    {
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<QString>("tipo");
        // The day's file is read back at start-up and at midnight, and written for every fueling.
        for (const QString arquivo : {"LogLinkor09122025", "LogLinkor10122025", "LogErroConcentrador", "LogOperacoes"})
            for (const QString& tipo : TiposPlantados())
                QTest::newRow(qPrintable(arquivo + ": " + tipo)) << arquivo << tipo;
    }
    void LogPlantadoNaoParaAVenda()
    {
        QFETCH(QString, arquivo);
        QFETCH(QString, tipo);
        TPostoTeste posto;
        QTemporaryDir fora;
        const QString alvo = fora.filePath("alvo");
        QFile f(alvo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("intacto");
        f.close();
        const QString caminho = posto.Pasta.filePath(arquivo);
        QVERIFY(PlantaArquivo(caminho, tipo, alvo));
        // Read only where it is a plain file: a test that opens the pipe would wait on it itself.
        const QString antes = tipo == "outro dono" ? posto.Arquivo(arquivo) : QString();
        TGuardaFifo guarda(caminho);
        TCapturaErroPadrao erroPadrao;

        TCicloLeitura& ciclo = posto.IniciaMotor().Ciclo();
        ciclo.ParaLeitura();
        if (arquivo == "LogLinkor10122025")
            posto.Relogio.Momento = QDateTime(QDate(2025, 12, 10), QTime(0, 0, 5));
        // A sale, and one whose nozzle the station does not have: an error-log line.
        posto.Falso->Fila << Abastecimento("44", 10, 58990, 589900, 1, "09/12/2025", "10:00:00")
                          << Abastecimento("0A", 10, 58990, 589900, 2, "09/12/2025", "10:01:00");
        ciclo.LeConcentradorTimer();
        QString aviso;
        if (arquivo == "LogOperacoes")
            aviso = RegistraOperacao(*posto.Contexto, {"maria", "janela", "intervalo", {}, "5 → 6", kResultadoOk});
        const QString saida = erroPadrao.Texto();
        QVERIFY2(!guarda.Esperou(), "the engine waited on the pipe");

        QCOMPARE(posto.Linhas("Select Id From MvAbast", {"Id"}), QStringList("1"));
        const QString nomeado = (arquivo == "LogErroConcentrador" ? saida : posto.LinhasErro().join('\n'));
        QVERIFY2(nomeado.contains("arquivo " + caminho + ": "), qPrintable(nomeado));
        if (arquivo == "LogOperacoes")
            QVERIFY2(aviso.contains(caminho), qPrintable(aviso));
        // Nothing was written through it, nor into the file a link names.
        if (tipo == "outro dono")
            QCOMPARE(posto.Arquivo(arquivo), antes);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("intacto"));
        QVERIFY(!QFile::exists(caminho + ".ainda-nao-existe"));
    }

    // The day's log refused is named once, not for every line kept while it stays there.
    void LogDoDiaRecusadoNomeadoUmaVez()
    {
        TPostoTeste posto;
        const QString caminho = posto.Pasta.filePath("LogLinkor09122025");
        QVERIFY(PlantaArquivo(caminho, "pasta"));
        TCicloLeitura& ciclo = posto.IniciaMotor().Ciclo();
        ciclo.ParaLeitura();
        for (qint32 id = 1; id <= 3; ++id) {
            posto.Falso->Fila << Abastecimento("44", 10, 58990, 589900, id, "09/12/2025", "10:00:00", 1000 + id);
            ciclo.LeConcentradorTimer();
        }
        QCOMPARE(posto.Linhas("Select Id From MvAbast Order By Id", {"Id"}), QStringList({"1", "2", "3"}));
        const QStringList erros = posto.LinhasErro();
        QCOMPARE(erros.filter("Não foi possível gravar o arquivo " + caminho).size(), 1);
        QCOMPARE(erros.filter("Log do dia não recarregado: Não foi possível ler o arquivo " + caminho
                              + ": não é um arquivo comum (é uma pasta): apague-o")
                     .size(),
                 1);
        // Once it is gone, the kept lines are written to a file of our own.
        QVERIFY(QDir(caminho).removeRecursively());
        ciclo.LeConcentradorTimer();
        QCOMPARE(posto.LinhasLog().size(), 3);
    }

    // A stop request ends the program within 5 s, the fueling read stored, with a named pipe where
    // the day's log goes: neither the start-up's reading of it nor any line waits on it.
    void ParaComFifoNoLogDoDia_data()
    {
        QTest::addColumn<bool>("servico");
        QTest::newRow("janela") << false;
        QTest::newRow("servico") << true;
    }
    void ParaComFifoNoLogDoDia()
    {
        QFETCH(bool, servico);
        TPostoTeste posto;
        TSimuladorTeste simulador;
        QVERIFY2(simulador.IniciaSimuladorNaPasta(posto.Pasta.path()), "concentrador-sim did not come up");
        const auto paraSimulador = qScopeGuard([&] { simulador.MataSimulador(); });
        const QString programa = servico ? Executavel("linkor-servico") : CopiaPrograma(posto.Pasta.path());
        QVERIFY(!programa.isEmpty());
        // Today's and tomorrow's, should the test cross midnight.
        QStringList fifos;
        for (const QDate& dia : {QDate::currentDate(), QDate::currentDate().addDays(1)}) {
            fifos << posto.Pasta.filePath("LogLinkor" + dia.toString("ddMMyyyy"));
            QVERIFY(PlantaArquivo(fifos.last(), "fifo"));
        }
        TGuardaFifo guarda(fifos.first(), 20000);
        simulador.Ctl({"abastece", "bico=04", "litros=10", "preco=5.899"});

        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert("COMPANYTEC_PORTA1", simulador.Link);
        ambiente.remove("LINKOR_POSTO");
        ambiente.remove("NOTIFY_SOCKET");
        QProcess linkor;
        linkor.setProcessEnvironment(ambiente);
        linkor.setWorkingDirectory(posto.Pasta.path());
        MorreComOTeste(linkor);
        linkor.start(programa, servico ? QStringList{"--posto", posto.Pasta.path()} : QStringList{});
        QVERIFY(linkor.waitForStarted(5000));
        QTRY_COMPARE_WITH_TIMEOUT(simulador.Estado("pendentes"), QString("0"), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(posto.Arquivo("LogErroConcentrador").contains(fifos.first()), 10000);
        QCOMPARE(linkor.state(), QProcess::Running);

        QElapsedTimer parada;
        parada.start();
        ::kill(static_cast<pid_t>(linkor.processId()), SIGTERM);
        QVERIFY2(linkor.waitForFinished(5000), "the program did not end within 5 s of the stop request");
        qInfo("ended %lld ms after SIGTERM", static_cast<long long>(parada.elapsed()));
        QCOMPARE(linkor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(linkor.exitCode(), 0);
        QVERIFY2(!guarda.Esperou(), "the program waited on the pipe");
        const QString erros = posto.Arquivo("LogErroConcentrador");
        QVERIFY2(!erros.contains("não responderam"), qPrintable(erros)); // the engine stopped by itself
        QCOMPARE(posto.Linhas("Select CodBico From MvAbast", {"CodBico"}), QStringList("01"));
    }
};

QTEST_GUILESS_MAIN(TesteLogsPlantados)
#include "TesteLogsPlantados.moc"
