// The window as the service's client, end to end: the real service with the simulated
// concentrator and the station's database, on a private dbus-daemon set up like the system bus
// with the package's policy, and the real window (offscreen) in this process attached to it.
#include "AlteraPreco.h"
#include "BarramentoTeste.h"
#include "LinhasOperacoes.h"
#include "MenuPrin.h"
#include "NomesBarramento.h"
#include "PostoRemoto.h"
#include "PostoTeste.h"
#include "ServicoRelogio.h"
#include "SimuladorTeste.h"
#include "TirarEncerrantes.h"

#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <csignal>
#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
// The station's nozzles 01 to 08, as the simulator knows them.
const QStringList kCodigos{"04", "05", "44", "45", "84", "85", "C4", "C5"};

QStringList LinhasDoArquivo(const QString& caminho)
{
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
}
} // namespace

class TesteJanelaCliente : public QObject, public TSimuladorTeste, public TBarramentoTeste {
    Q_OBJECT
    QTemporaryDir Pasta; // the station folder
    QProcess Servico;
    int Conexoes = 0;

    // The window's side: its context (boxes answered and recorded here), the client and the window.
    TRelogio Relogio{Pasta.path() + '/'};
    TRespondedorTeste Respondedor;
    std::unique_ptr<TContexto> Contexto;
    std::unique_ptr<TLinkor> Linkor;
    std::unique_ptr<TPostoRemoto> Remoto;
    std::unique_ptr<TMenuPrin> Janela;

    void IniciaServico() { QVERIFY(IniciaServicoTeste(Servico, Pasta.path(), Link, Endereco)); }

    void ParaServico()
    {
        if (Servico.state() == QProcess::NotRunning)
            return;
        Servico.terminate();
        QVERIFY(Servico.waitForFinished(30000));
    }

    // A window and its client on a bus connection of their own, as the program makes them.
    void AbreJanela()
    {
        const QString nome = QStringLiteral("janela%1").arg(++Conexoes);
        Remoto = std::make_unique<TPostoRemoto>(QDBusConnection::connectToBus(Endereco, nome));
        Janela = std::make_unique<TMenuPrin>(*Linkor, *Remoto);
        Janela->show();
    }

    void FechaJanela()
    {
        Janela.reset();
        Remoto.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("janela%1").arg(Conexoes));
    }

    // The window attached and polling shown: its toolbar on, the day's lines in its pane.
    void EsperaAnexada()
    {
        QTRY_VERIFY_WITH_TIMEOUT(Janela->ToolBar1->isEnabled(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(Painel(), LogDoDia(), 30000);
    }

    QStringList Painel() const
    {
        return Janela->VisualizaLog->toPlainText().split('\n', Qt::SkipEmptyParts);
    }

    QStringList LogDoDia() const
    {
        const QStringList logs = QDir(Pasta.path()).entryList({"LogLinkor*"}, QDir::Files);
        return logs.size() == 1 ? LinhasDoArquivo(Pasta.filePath(logs.first())) : QStringList();
    }

    // The outcome lines (see LinhasOperacoes.h).
    QStringList LogOperacoes() const { return ResultadosOperacoes(LinhasDoArquivo(Pasta.filePath("LogOperacoes"))); }

    // A fueling sold on nozzle `codigo` of the simulator, stored by the service.
    void Vende(const QString& codigo)
    {
        const qsizetype antes = LogDoDia().size();
        Ctl({"abastece", "bico=" + codigo, "litros=10", "preco=5.899"});
        QTRY_COMPARE_WITH_TIMEOUT(LogDoDia().size(), antes + 1, 60000);
    }

    // Bombas' price of nozzle `bico`, as the client loads it through the service.
    QString PrecoEmBombas(TOperacoesPosto& operacoes, const QString& bico)
    {
        QString preco = QStringLiteral("(sem resposta)");
        bool pronto = false;
        operacoes.CarregaPrecos(this, [&](const TRespostaOperacao<QList<TLinhaPreco>>& resposta) {
            preco = resposta.Falhou() ? resposta.Erro : QStringLiteral("(sem o bico %1)").arg(bico);
            for (const TLinhaPreco& linha : resposta.Dados)
                if (linha.CodBico == bico)
                    preco = linha.Preco;
            pronto = true;
        });
        if (!QTest::qWaitFor([&] { return pronto; }, 60000))
            return QStringLiteral("(sem resposta)");
        return preco;
    }

    QStringList Caixas() const
    {
        QStringList textos;
        for (const auto& c : Respondedor.Caixas)
            textos << (TituloMensagem(c.Tipo) + ": " + c.Texto);
        return textos;
    }

    // The totalizer capture of nozzles 01 and 03, nozzle 03's pump silent: the boxes after the
    // reading and after "&OK", and whether the dialog stayed open.
    QStringList CapturaComBicoMudo(TOperacoesPosto& operacoes)
    {
        QPointer<TFTirarEncerrantes> dialogo = new TFTirarEncerrantes(*Contexto, operacoes);
        auto libera = qScopeGuard([&] { delete dialogo.data(); });
        dialogo->show();
        QStringList visto;
        if (!QTest::qWaitFor([&] { return !dialogo->Ocupado() && dialogo->QuantidadeLinhas() > 1; }, 60000))
            return {"(a grade não carregou)"};
        Ctl({"falha", "modo=silencio", "bicos=44"});
        auto normal = qScopeGuard([this] { Ctl({"falha", "modo=normal"}); });
        for (int linha : {0, 2}) {
            dialogo->GridBombas->setCurrentCell(linha, 0);
            QTest::keyClick(dialogo->GridBombas, Qt::Key_Space);
        }
        Respondedor.Caixas.clear();
        dialogo->BtEncerrantes->click();
        if (!QTest::qWaitFor([&] { return !dialogo->Ocupado(); }, 60000))
            return {"(a leitura não terminou)"};
        visto << Caixas() << dialogo->TextoRodape();
        Respondedor.Caixas.clear();
        dialogo->BtOk->click();
        if (!QTest::qWaitFor([&] { return !dialogo || !dialogo->Ocupado(); }, 60000))
            return {"(a gravação não terminou)"};
        visto << Caixas() << (dialogo && dialogo->isVisible() ? "aberto" : "fechado");
        return visto;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Pasta.isValid() && Publica.isValid());
        QVERIFY2(IniciaBarramento(), "dbus-daemon did not come up");
        Link = Pasta.filePath("ttyCONC");
        Controle = Pasta.filePath("sim.sock");
        QVERIFY2(IniciaSimulador({"--bicos", kCodigos.join(',')}), "concentrador-sim did not come up");
        CriaBancoPosto(Pasta.filePath("POSTO.FDB"), true);
        QVERIFY(Escreve(Pasta.filePath("Caminho.ini"), ("[DATABASEESTOQUE]\r\nCAMINHO=" + Pasta.filePath("POSTO.FDB")
                                                        + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n")
                                                           .toUtf8()));
        Contexto = std::make_unique<TContexto>(Relogio, Respondedor, TConfiguracaoRegional::PtBr());
        Linkor = std::make_unique<TLinkor>(*Contexto);
        IniciaServico();
        QTRY_VERIFY_WITH_TIMEOUT(TPostoRemoto::ServicoPresente(QDBusConnection::connectToBus(Endereco, "presenca"),
                                                               Pasta.path()),
                                 60000);
        AbreJanela();
        EsperaAnexada();
    }
    void cleanupTestCase()
    {
        FechaJanela();
        ParaServico();
        Simulador.terminate();
        Simulador.waitForFinished(5000);
        ParaBarramento();
    }
    // A test that failed half-way leaves a window attached and a service up for the next one.
    void init()
    {
        if (Servico.state() == QProcess::NotRunning)
            IniciaServico();
        if (!Janela)
            AbreJanela();
        EsperaAnexada();
        Respondedor.Caixas.clear();
    }

    // Each fueling the service stores reaches the window's pane as the day's log has it, with the
    // count beside the status.
    void AbastecimentosNoPainel()
    {
        Vende("05");
        Vende("45");
        QTRY_COMPARE_WITH_TIMEOUT(Painel(), LogDoDia(), 30000);
        QCOMPARE(Janela->TextoPainel(1), "Total de Abastecimentos: " + QString::number(LogDoDia().size()));
        QVERIFY2(Janela->DicaBandeja().contains(" gravado(s) hoje"), qPrintable(Janela->DicaBandeja()));
        QVERIFY(Respondedor.Caixas.isEmpty());
    }

    // A price changed in the window's own dialog, opened from its toolbar, reaches the pump and
    // Bombas through the service, which writes its LogOperacoes line.
    void PrecoPeloDialogoDaJanela()
    {
        const QString antes = PrecoEmBombas(Janela->Operacoes(), "03");
        const qsizetype linhas = LogOperacoes().size();
        bool passou = false;
        QTimer::singleShot(0, this, [&] {
            QPointer<TFAlteraPreco> dialogo = TFAlteraPreco::FAlteraPreco;
            auto fecha = qScopeGuard([&] {
                if (dialogo)
                    dialogo->close();
            });
            QVERIFY(dialogo);
            QTRY_VERIFY_WITH_TIMEOUT(!dialogo->Ocupado() && dialogo->GridBombas->rowCount() >= 4, 60000);
            dialogo->GridBombas->item(2, 2)->setText("7,1");
            dialogo->BtOk->click();
            QTRY_VERIFY_WITH_TIMEOUT(!dialogo->Ocupado(), 60000);
            passou = true;
        });
        Janela->SpAlteraPreco->click(); // modal until the step above closes it
        QVERIFY(passou);
        QVERIFY2(Respondedor.Caixas.isEmpty(), qPrintable(Caixas().join('\n')));
        QCOMPARE(Estado("preco.44"), QString("7.1"));
        QCOMPARE(PrecoEmBombas(Janela->Operacoes(), "03"), QString("7,100"));
        const QStringList log = LogOperacoes();
        QCOMPARE(log.size(), linhas + 1);
        QVERIFY2(log.constLast().endsWith(" | " + TOperacoesPosto::UsuarioLocal() + " | preço | " + QStringList{"01", "02", "03", "04", "05", "06", "07", "08"}.join(", ") + " | 03: " + antes
                                          + " → 7,100 | ok"),
                 qPrintable(log.constLast()));
    }

    // "Data/Hora" from a client sets the concentrator's clock through the service and leaves
    // the window open: nothing restarts, polling goes on.
    void DataHoraNaoFechaAJanela()
    {
        const QString acertado = Estado("relogio_acertado");
        Respondedor.Resposta = TResposta::Sim;
        auto restaura = qScopeGuard([this] { Respondedor.Resposta = TResposta::Ok; });
        Janela->SpeedButton2->click();
        QTRY_COMPARE_WITH_TIMEOUT(Respondedor.Caixas.size(), 2, 60000);
        QCOMPARE(Respondedor.Caixas[0].Tipo, TTipoMensagem::Confirmacao);
        QCOMPARE(Respondedor.Caixas[1].Texto, TServicoRelogio::MensagemSucesso());
        QVERIFY(Janela->isVisible());
        QVERIFY(!Janela->ReinicioSolicitado());
        QVERIFY(Estado("relogio_acertado") != acertado);
        Vende("04");
        QTRY_COMPARE_WITH_TIMEOUT(Painel(), LogDoDia(), 30000);
    }

    // The window closed and another opened: the service's polling never stopped (a fueling sold
    // meanwhile is stored), and the new window's pane shows the whole day.
    void JanelaRecriadaNaoParaALeitura()
    {
        FechaJanela();
        Vende("44");
        QCOMPARE(Servico.state(), QProcess::Running);
        AbreJanela();
        EsperaAnexada();
        QCOMPARE(Janela->TextoPainel(1), "Total de Abastecimentos: " + QString::number(LogDoDia().size()));
    }

    // The service killed under the window: it says so and offers nothing; started again, the
    // window attaches by itself and follows the new run.
    void ServicoMortoEDeVolta()
    {
        ::kill(static_cast<pid_t>(Servico.processId()), SIGKILL);
        QVERIFY(Servico.waitForFinished(30000));
        QTRY_COMPARE_WITH_TIMEOUT(Janela->TextoPainel(0), TMenuPrin::kServicoFora, 60000);
        QVERIFY(!Janela->ToolBar1->isEnabled());
        QVERIFY2(Janela->DicaBandeja().startsWith(TMenuPrin::kServicoFora), qPrintable(Janela->DicaBandeja()));
        IniciaServico();
        EsperaAnexada();
        QTRY_VERIFY_WITH_TIMEOUT(Janela->TextoPainel(0) != TMenuPrin::kServicoFora, 60000);
        Vende("05");
        QTRY_COMPARE_WITH_TIMEOUT(Painel(), LogDoDia(), 30000);
    }

    // The session's autostart runs `linkor --cliente` for every user who logs in: outside the
    // service's group nobody gets a window that could never attach; it ends at once, saying why.
    void ForaDoGrupoSemJanela()
    {
        if (::geteuid() != 0)
            QSKIP("linkor runs as another user (nobody) only when the test runs as root");
        QTemporaryDir aberta; // the program where nobody reaches it, wherever the build tree is
        QVERIFY(QFile::setPermissions(aberta.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                         | QFile::ReadOther | QFile::ExeOther));
        QVERIFY(QFile::copy(Executavel("linkor"), aberta.filePath("linkor")));
        QProcess janela;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert("DBUS_SYSTEM_BUS_ADDRESS", Endereco);
        ambiente.insert("QT_QPA_PLATFORM", "offscreen");
        ambiente.insert("HOME", aberta.path());
        janela.setProcessEnvironment(ambiente);
        const pid_t pai = ::getpid();
        janela.setChildProcessModifier([pai] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(126);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != pai)
                ::_exit(127);
        });
        janela.start(aberta.filePath("linkor"), {"--cliente", "--posto", aberta.path()});
        QVERIFY(janela.waitForFinished(30000));
        QCOMPARE(janela.exitStatus(), QProcess::NormalExit);
        QCOMPARE(janela.exitCode(), 0);
        const QString erros = QString::fromUtf8(janela.readAllStandardError());
        QVERIFY2(erros.endsWith("\nlinkor: só o root e os membros do grupo linkor usam o serviço; nada a fazer.\n")
                     || erros.startsWith("linkor: só o root"),
                 qPrintable(erros));
    }

    // --cliente is the window's alone, named in its help (answered without a display); the
    // service refuses it as any unknown option.
    void ClienteSoNaJanela_data()
    {
        QTest::addColumn<QString>("programa");
        QTest::addColumn<bool>("daJanela");
        QTest::newRow("janela") << "linkor" << true;
        QTest::newRow("servico") << "linkor-servico" << false;
    }
    void ClienteSoNaJanela()
    {
        QFETCH(QString, programa);
        QFETCH(bool, daJanela);
        QProcess ajuda;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.remove("DISPLAY");
        ambiente.remove("WAYLAND_DISPLAY");
        ambiente.remove("QT_QPA_PLATFORM");
        ajuda.setProcessEnvironment(ambiente);
        MorreComOTeste(ajuda);
        ajuda.start(Executavel(programa), {"--help"});
        QVERIFY(ajuda.waitForFinished(30000));
        QCOMPARE(ajuda.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(ajuda.readAllStandardOutput()).contains("--cliente "), daJanela);
        if (daJanela)
            return;
        QProcess servico;
        MorreComOTeste(servico);
        servico.start(Executavel(programa), {"--cliente", "--posto", Pasta.path()});
        QVERIFY(servico.waitForFinished(30000));
        QCOMPARE(servico.exitCode(), 1);
        QVERIFY(QString::fromUtf8(servico.readAllStandardError()).contains("Unknown option 'cliente'"));
    }

    // The totalizer capture with one pump silent says and keeps the same as in a window with
    // its own engine: the same boxes, the same footer, the dialog left open with nothing stored.
    void EncerrantesComBicoMudoComoNaJanelaSo()
    {
        const QStringList peloServico = CapturaComBicoMudo(Janela->Operacoes());
        QVERIFY2(peloServico.size() >= 4 && peloServico.constLast() == "aberto", qPrintable(peloServico.join('\n')));
        QVERIFY2(peloServico.first().startsWith("Erro: Erro ao consultar o encerrante do Bico: 03"),
                 qPrintable(peloServico.join('\n')));

        // The same capture with an engine of the window's own, the service stopped.
        FechaJanela();
        ParaServico();
        auto volta = qScopeGuard([this] { IniciaServico(); });
        qputenv("COMPANYTEC_PORTA1", QFile::encodeName(Link));
        QStringList sozinha;
        {
            TLinkor proprio(*Contexto);
            proprio.Inicia();
            proprio.Ciclo().ParaLeitura();
            TMotor motor(proprio);
            TOperacoesLocais operacoes(motor);
            sozinha = CapturaComBicoMudo(operacoes);
            proprio.Finaliza();
        }
        QCOMPARE(peloServico, sozinha);
    }
};

QTEST_MAIN(TesteJanelaCliente)
#include "TesteJanelaCliente.moc"
