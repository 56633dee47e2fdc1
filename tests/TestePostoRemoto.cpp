// The window's side of the bus: TPostoRemoto against the real service on a private bus, with the
// simulated concentrator and the station's database. Each operator step reaches what it acts on
// and comes back whole; LogOperacoes names the caller as the bus knows them; the service killed
// under the client fails what was pending at once, and its return is picked up by itself. The
// rows and answers cross the bus without losing a field.
#include "BarramentoTeste.h"
#include "LinhasOperacoes.h"
#include "NomesBarramento.h"
#include "OperacoesMapa.h"
#include "Posto.h"
#include "PostoRemoto.h"
#include "SimuladorTeste.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServer>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>

#include <csignal>
#include <optional>

// What the round trip runs: true when the value came back equal.
using TCasoIdaEVolta = std::function<bool(const std::function<QVariantMap(const QVariantMap&)>& viaBarramento)>;
Q_DECLARE_METATYPE(TCasoIdaEVolta)

// The other end of a peer-to-peer connection: gives back what it gets.
class TEco : public QObject {
    Q_OBJECT
public slots:
    QVariantMap Eco(const QVariantMap& mapa) { return mapa; }
};

namespace {
template <class T>
TCasoIdaEVolta IdaEVolta(const T& valor)
{
    return [valor](const std::function<QVariantMap(const QVariantMap&)>& viaBarramento) {
        const T volta = DeMapa<T>(viaBarramento(ParaMapa(valor)));
        if (!(volta == valor))
            qWarning() << "foi" << ParaMapa(valor) << "voltou" << ParaMapa(volta);
        return volta == valor;
    };
}

TLinhaEncerrante LinhaEncerrante(const QString& bico)
{
    return {bico, "GASOLINA " + bico, "1,000", "2,500", "1,500", "068", true, true};
}
} // namespace

class TestePostoRemoto : public QObject, public TSimuladorTeste, public TBarramentoTeste {
    Q_OBJECT
    QTemporaryDir Pasta; // the station folder
    QProcess Servico;
    std::unique_ptr<TPostoRemoto> Remoto;

    // `regiao`: the service's locale.
    void IniciaServico(const QString& regiao = QStringLiteral("pt_BR.UTF-8"))
    {
        QVERIFY(IniciaServicoTeste(Servico, Pasta.path(), Link, Endereco, regiao));
    }

    void ParaServico()
    {
        if (Servico.state() == QProcess::NotRunning)
            return;
        Servico.terminate();
        if (!Servico.waitForFinished(30000))
            Servico.kill();
        Servico.waitForFinished(5000);
    }

    // A step asked of the client, waited for (bounded); a step without an answer is an error.
    template <class T, class F>
    TRespostaOperacao<T> Espera(F&& pede, int prazoMs = 60000)
    {
        std::optional<TRespostaOperacao<T>> resposta;
        QObject dono;
        pede(&dono, TOperacoesPosto::TConclusao<T>([&resposta](const TRespostaOperacao<T>& r) { resposta = r; }));
        QElapsedTimer relogio;
        relogio.start();
        while (!resposta && relogio.elapsed() < prazoMs)
            QTest::qWait(20);
        if (!resposta) {
            TRespostaOperacao<T> nenhuma;
            nenhuma.Erro = "(sem resposta no prazo do teste)";
            return nenhuma;
        }
        return *resposta;
    }

    QStringList Linhas(const QString& nome) const
    {
        QFile f(Pasta.filePath(nome));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QRegularExpression("\r?\n"), Qt::SkipEmptyParts);
    }
    // The outcome lines (see LinhasOperacoes.h).
    QStringList LogOperacoes() const { return ResultadosOperacoes(Linhas("LogOperacoes")); }
    QStringList LogDoDia() const
    {
        const QStringList logs = QDir(Pasta.path()).entryList({"LogLinkor*"}, QDir::Files);
        return logs.size() == 1 ? Linhas(logs.first()) : QStringList();
    }

    // The row of `bico` in `linhas`.
    template <class T>
    static qsizetype Indice(const QList<T>& linhas, const QString& bico)
    {
        for (qsizetype i = 0; i < linhas.size(); ++i)
            if (linhas[i].CodBico == bico)
                return i;
        return -1;
    }

    // A fueling polled and stored by the service: its log line.
    QString Abastece(const QStringList& argumentos)
    {
        const qsizetype antes = LogDoDia().size();
        Ctl(QStringList{"abastece"} + argumentos);
        QElapsedTimer relogio;
        relogio.start();
        while (LogDoDia().size() <= antes && relogio.elapsed() < 60000)
            QTest::qWait(50);
        return LogDoDia().size() > antes ? LogDoDia().constLast() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Pasta.isValid() && Publica.isValid());
        QVERIFY2(IniciaBarramento(), "dbus-daemon did not come up");
        QVERIFY2(IniciaSimuladorNaPasta(Pasta.path()), "concentrador-sim did not come up");
        QVERIFY(Escreve(Pasta.filePath("Caminho.ini"),
                        ("[DATABASEESTOQUE]\r\nCAMINHO=" + Pasta.filePath("POSTO.FDB") + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n")
                            .toUtf8()));
        CriaBancoPosto(Pasta.filePath("POSTO.FDB"), true);
        IniciaServico();
        const QDBusConnection conexao = QDBusConnection::connectToBus(Endereco, "cliente");
        QVERIFY(conexao.isConnected());
        Remoto = std::make_unique<TPostoRemoto>(conexao);
        Remoto->DefineRegional(TConfiguracaoRegional::PtBr()); // the operator's desktop
        QTRY_VERIFY_WITH_TIMEOUT(Remoto->Conectado(), 60000);
        // polling: start-up is through
        QTRY_VERIFY_WITH_TIMEOUT(Remoto->Status().contains("Procurando Abastecimentos"), 60000);
    }
    void cleanupTestCase()
    {
        Remoto.reset();
        QDBusConnection::disconnectFromBus("cliente");
        ParaServico();
        Simulador.terminate();
        Simulador.waitForFinished(5000);
        ParaBarramento();
    }
    void cleanup()
    {
        Ctl({"falha", "modo=normal"});
        if (Servico.state() == QProcess::NotRunning) // a test ended with the service down
            IniciaServico();
        QTRY_VERIFY_WITH_TIMEOUT(Remoto->Conectado(), 60000);
    }

    // Every field of each row and answer crosses the bus as it left: a field forgotten in either
    // direction, or a type the bus does not carry back as it went, comes back different.
    void IdaEVoltaPeloBarramento_data()
    {
        QTest::addColumn<TCasoIdaEVolta>("caso");
        QTest::newRow("TLinhaPreco") << IdaEVolta(TLinhaPreco{"03", "ÓLEO DIESEL", "6,550", "068", "6,490"});
        QTest::newRow("TLinhaEncerrante") << IdaEVolta(LinhaEncerrante("01"));
        QTest::newRow("TBicoBloqueio") << IdaEVolta(TBicoBloqueio{"02", "ETANOL", "005", true, true});
        QTest::newRow("TLeituraEncerrantes")
            << IdaEVolta(TLeituraEncerrantes{{LinhaEncerrante("01"), LinhaEncerrante("03")}, {"03", "04"}});
        QTest::newRow("TLeituraEncerrantes vazia") << IdaEVolta(TLeituraEncerrantes{});
        QTest::newRow("TResultadoGravacao") << IdaEVolta(TResultadoGravacao{{"Encerrantes gravados.\rTurno 2"}, true, true});
        QTest::newRow("TResultadoPrecos") << IdaEVolta(TResultadoPrecos{{"01", "02"}, {"02"}, {"03"}, {"04"}, "banco caiu"});
        QTest::newRow("TResultadoBloqueio") << IdaEVolta(TResultadoBloqueio{{"01"}, {"02"}, {"03"}, {"sem resposta"}});
        for (TTipoMensagem tipo : {TTipoMensagem::Erro, TTipoMensagem::Alerta, TTipoMensagem::Confirmacao})
            QTest::addRow("TResultadoCaptura %s", qPrintable(TituloMensagem(tipo)))
                << IdaEVolta(TResultadoCaptura{tipo, "Abastecimento 37\rcapturado", true});
        QTest::newRow("TResultadoRelogio") << IdaEVolta(TResultadoRelogio{"11/12/2026 09:05:07"});
        QTest::newRow("TResultadoIntervalo")
            << IdaEVolta(TResultadoIntervalo{qint64(1) << 40, -3, "Erro ao tentar alterar o tempo"});
        QTest::newRow("TResultadoReenvio") << IdaEVolta(TResultadoReenvio{7});
        TRespostaOperacao<TResultadoIntervalo> resposta;
        resposta.Dados.Atual = 5;
        resposta.AvisoLog = "LogOperacoes não gravado";
        QTest::newRow("AvisoLog") << TCasoIdaEVolta([resposta](const auto& viaBarramento) {
            const auto volta = RespostaDeMapa<TResultadoIntervalo>(viaBarramento(RespostaParaMapa(resposta)));
            return volta.AvisoLog == resposta.AvisoLog && volta.Dados == resposta.Dados;
        });
    }
    void IdaEVoltaPeloBarramento()
    {
        QFETCH(TCasoIdaEVolta, caso);
        QDBusServer servidor(QStringLiteral("unix:tmpdir=") + QDir::tempPath());
        QVERIFY(servidor.isConnected());
        TEco eco;
        QObject::connect(&servidor, &QDBusServer::newConnection, &eco, [&eco](const QDBusConnection& conexao) {
            QDBusConnection(conexao).registerObject("/eco", &eco, QDBusConnection::ExportAllSlots);
        });
        QDBusConnection par = QDBusConnection::connectToPeer(servidor.address(), "par");
        auto fecha = qScopeGuard([] { QDBusConnection::disconnectFromPeer("par"); });
        QVERIFY(par.isConnected());
        QString erro;
        QVERIFY(caso([&](const QVariantMap& mapa) {
            QDBusMessage pedido = QDBusMessage::createMethodCall({}, "/eco", {}, "Eco");
            pedido << mapa;
            QDBusPendingCall chamada = par.asyncCall(pedido, 30000);
            QElapsedTimer relogio;
            relogio.start();
            while (!chamada.isFinished() && relogio.elapsed() < 30000)
                QTest::qWait(10);
            if (chamada.isError())
                erro = chamada.error().message();
            return TPostoRemoto::MapaRecebido(chamada.reply().arguments().value(0));
        }));
        QVERIFY2(erro.isEmpty(), qPrintable(erro));
    }

    // The station served is recognised by its folder, however it is written.
    void ServicoPresenteNaPasta()
    {
        const QDBusConnection conexao = QDBusConnection::connectToBus(Endereco, "cliente");
        QVERIFY(TPostoRemoto::ServicoPresente(conexao, Pasta.path()));
        QVERIFY(TPostoRemoto::ServicoPresente(conexao, Pasta.path() + "/./"));
        QVERIFY(TPostoRemoto::ServicoPresente(conexao, QString()));
        QVERIFY(!TPostoRemoto::ServicoPresente(conexao, Publica.path()));
    }

    // Prices as the dialog loads them; one changed reaches the pump and Bombas, and LogOperacoes
    // names the caller's login from the bus, never the name the client sends.
    void PrecoPeloCliente()
    {
        const auto carga = Espera<QList<TLinhaPreco>>([this](QObject* d, auto c) { Remoto->CarregaPrecos(d, c); });
        QVERIFY2(!carga.Falhou(), qPrintable(carga.Erro));
        const qsizetype i = Indice(carga.Dados, "04");
        QVERIFY(i >= 0);
        QCOMPARE(carga.Dados[i].CodConcentrador, QString("069")); // the concentrator's 45
        QCOMPARE(carga.Dados[i].Preco, carga.Dados[i].PrecoAnterior);
        QList<TLinhaPreco> linhas{carga.Dados[i]};
        linhas[0].Preco = "6,77";
        const qsizetype antes = LogOperacoes().size();
        const auto gravacao = Espera<TResultadoPrecos>(
            [&](QObject* d, auto c) { Remoto->GravaPrecos(d, "impostor", linhas, c); }, 120000);
        QVERIFY2(!gravacao.Falhou(), qPrintable(gravacao.Erro));
        QCOMPARE(gravacao.Dados.Gravados, QStringList{"04"});
        QCOMPARE(gravacao.Dados.Alterados, QStringList{"04"});
        QVERIFY(!gravacao.Dados.Falhou());
        QCOMPARE(Estado("preco.45"), QString("6.77"));
        const auto recarga = Espera<QList<TLinhaPreco>>([this](QObject* d, auto c) { Remoto->CarregaPrecos(d, c); });
        QCOMPARE(recarga.Dados.value(Indice(recarga.Dados, "04")).Preco, QString("6,770"));
        const QStringList log = LogOperacoes();
        QCOMPARE(log.size(), antes + 1);
        QVERIFY2(log.constLast().endsWith(" | " + TOperacoesPosto::UsuarioLocal() + " | preço | 04 | 04: "
                                          + carga.Dados[i].PrecoAnterior + " → 6,770 | ok"),
                 qPrintable(log.constLast()));
    }

    // A service whose system writes "6.55" (a box left in C or English) and an operator's desktop
    // in pt_BR: the dialog's rows show the operator's form, what the operator types means what it
    // means in the window polling by itself, and what is no price there is none here either.
    void PrecoComOServicoEmOutraRegiao()
    {
        ParaServico();
        QTRY_VERIFY_WITH_TIMEOUT(!Remoto->Conectado(), 30000);
        IniciaServico(QStringLiteral("C"));
        QTRY_VERIFY_WITH_TIMEOUT(Remoto->Conectado(), 60000);
        const auto carga = Espera<QList<TLinhaPreco>>([this](QObject* d, auto c) { Remoto->CarregaPrecos(d, c); });
        QVERIFY2(!carga.Falhou(), qPrintable(carga.Erro));
        const qsizetype i = Indice(carga.Dados, "04");
        QVERIFY(i >= 0);
        QVERIFY2(carga.Dados[i].Preco.contains(',') && !carga.Dados[i].Preco.contains('.'),
                 qPrintable(carga.Dados[i].Preco));
        struct TCaso {
            QString Digitado;
            QString NaBomba; // empty: refused, the pump keeps its price
        };
        for (const TCaso& caso : {TCaso{"6,81", "6.81"}, TCaso{"6.83", ""}, TCaso{"6,8x", ""}}) {
            QList<TLinhaPreco> linhas{carga.Dados[i]};
            linhas[0].Preco = caso.Digitado;
            const QString antes = Estado("preco.45");
            const auto gravacao = Espera<TResultadoPrecos>(
                [&](QObject* d, auto c) { Remoto->GravaPrecos(d, "impostor", linhas, c); }, 120000);
            if (caso.NaBomba.isEmpty()) {
                QCOMPARE(gravacao.Erro, QString("Valor Inválido!"));
                QCOMPARE(Estado("preco.45"), antes);
            } else {
                QVERIFY2(!gravacao.Falhou(), qPrintable(gravacao.Erro));
                QCOMPARE(Estado("preco.45"), caso.NaBomba);
            }
        }
        const auto recarga = Espera<QList<TLinhaPreco>>([this](QObject* d, auto c) { Remoto->CarregaPrecos(d, c); });
        QCOMPARE(recarga.Dados.value(i).Preco, QString("6,810"));
        ParaServico();
        QTRY_VERIFY_WITH_TIMEOUT(!Remoto->Conectado(), 30000);
        IniciaServico();
        QTRY_VERIFY_WITH_TIMEOUT(Remoto->Conectado(), 60000);
    }

    // A price the engine refuses comes back as the bus's error with the check's message, in the
    // window's form; neither pump nor Bombas moves.
    void PrecoRecusado()
    {
        const auto carga = Espera<QList<TLinhaPreco>>([this](QObject* d, auto c) { Remoto->CarregaPrecos(d, c); });
        QVERIFY2(!carga.Falhou(), qPrintable(carga.Erro));
        QList<TLinhaPreco> linhas = carga.Dados;
        const qsizetype i = Indice(linhas, "04");
        QVERIFY(i >= 0);
        linhas[i].Preco = "abc";
        const QString naBomba = Estado("preco.45");
        const auto gravacao = Espera<TResultadoPrecos>(
            [&](QObject* d, auto c) { Remoto->GravaPrecos(d, "impostor", linhas, c); }, 120000);
        QCOMPARE(gravacao.Erro, QString("Valor Inválido!"));
        QCOMPARE(gravacao.Dados, TResultadoPrecos());
        QCOMPARE(Estado("preco.45"), naBomba);
        const auto recarga = Espera<QList<TLinhaPreco>>([this](QObject* d, auto c) { Remoto->CarregaPrecos(d, c); });
        QCOMPARE(recarga.Dados, carga.Dados);
        QVERIFY2(LogOperacoes().constLast().contains(" | preço | "), qPrintable(LogOperacoes().constLast()));
        QVERIFY2(LogOperacoes().constLast().endsWith(" | falhou: Valor Inválido!"), qPrintable(LogOperacoes().constLast()));
    }

    // One silent pump among the nozzles marked: the rows come back as the service's engine left
    // them (the read one with its new reading, the silent one as loaded and named), each marked
    // row told as progress before the answer.
    void EncerrantesComUmBicoMudo()
    {
        Ctl({"bico", "bico=04", "encerrante=152350.5"});
        Ctl({"falha", "modo=silencio", "bicos=44"}); // nozzle 03
        const auto carga = Espera<QList<TLinhaEncerrante>>([this](QObject* d, auto c) { Remoto->CarregaEncerrantes(d, c); });
        QVERIFY2(!carga.Falhou(), qPrintable(carga.Erro));
        QList<TLinhaEncerrante> linhas = carga.Dados;
        const qsizetype um = Indice(linhas, "01");
        const qsizetype tres = Indice(linhas, "03");
        QVERIFY(um >= 0 && tres >= 0);
        linhas[um].Marcado = linhas[tres].Marcado = true;
        QList<int> progresso;
        std::optional<TRespostaOperacao<TLeituraEncerrantes>> leitura;
        QObject dono;
        Remoto->LeEncerrantes(
            &dono, "impostor", linhas,
            [&](int indice, const TLinhaEncerrante& linha, const QString&) {
                QVERIFY(!leitura); // before the answer
                QCOMPARE(linha.CodBico, linhas[indice].CodBico);
                progresso << indice;
            },
            [&](const TRespostaOperacao<TLeituraEncerrantes>& r) { leitura = r; });
        QTRY_VERIFY_WITH_TIMEOUT(leitura.has_value(), 120000);
        QVERIFY2(!leitura->Falhou(), qPrintable(leitura->Erro));
        QCOMPARE(leitura->Dados.NaoLidos, QStringList{"03"});
        QList<TLinhaEncerrante> esperadas = linhas;
        esperadas[um].Final = "152350,500";
        esperadas[um].Saida = "10,375";
        esperadas[um].Lido = true;
        QCOMPARE(leitura->Dados.Linhas.size(), esperadas.size());
        for (qsizetype i = 0; i < esperadas.size(); ++i)
            QVERIFY2(leitura->Dados.Linhas[i] == esperadas[i],
                     qPrintable(linhas[i].CodBico + ": " + leitura->Dados.Linhas[i].Final));
        QCOMPARE(progresso, (QList<int>{int(qMin(um, tres)), int(qMax(um, tres))}));
        QVERIFY2(LogOperacoes().constLast().contains(" | " + TOperacoesPosto::UsuarioLocal()
                                                     + " | lê encerrantes | 01, 03 | "),
                 qPrintable(LogOperacoes().constLast()));
    }

    // Block, then release, as the dialog asks: the mark against the state loaded.
    void BloqueiaELibera_data()
    {
        QTest::addColumn<bool>("bloquear");
        QTest::newRow("bloqueia") << true;
        QTest::newRow("libera") << false;
    }
    void BloqueiaELibera()
    {
        QFETCH(bool, bloquear);
        const auto carga = Espera<QList<TBicoBloqueio>>([this](QObject* d, auto c) { Remoto->CarregaBloqueio(d, c); });
        QVERIFY2(!carga.Falhou(), qPrintable(carga.Erro));
        QList<TBicoBloqueio> bicos = carga.Dados;
        const qsizetype i = Indice(bicos, "01");
        QVERIFY(i >= 0);
        QCOMPARE(bicos[i].Bloqueado, !bloquear);
        bicos[i].Marcado = bloquear;
        const auto resposta = Espera<TResultadoBloqueio>(
            [&](QObject* d, auto c) { Remoto->Bloqueia(d, "impostor", bicos, c); }, 120000);
        QVERIFY2(!resposta.Falhou(), qPrintable(resposta.Erro));
        QCOMPARE(resposta.Dados, (TResultadoBloqueio{bloquear ? QStringList{"01"} : QStringList(),
                                                     bloquear ? QStringList() : QStringList{"01"}, {}, {}}));
        QCOMPARE(Estado("bloqueado.04"), QString(bloquear ? "1" : "0"));
        const auto recarga = Espera<QList<TBicoBloqueio>>([this](QObject* d, auto c) { Remoto->CarregaBloqueio(d, c); });
        QCOMPARE(recarga.Dados.value(Indice(recarga.Dados, "01")).Bloqueado, bloquear);
    }

    // The capture's box comes back with its kind and text: a fueling already stored, an ID the
    // concentrator does not hold.
    void CapturaPorId_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("abastecer");
        QTest::addColumn<int>("tipo");
        QTest::addColumn<QString>("texto");
        QTest::newRow("ja gravado") << 321 << true << int(TTipoMensagem::Alerta)
                                    << "O abastecimento 321 já está gravado. Nada foi gravado novamente.";
        QTest::newRow("nao encontrado") << 4321 << false << int(TTipoMensagem::Informacao)
                                        << "Registro de abastecimento nº: 4321 não encontrado.";
    }
    void CapturaPorId()
    {
        QFETCH(int, id);
        QFETCH(bool, abastecer);
        QFETCH(int, tipo);
        QFETCH(QString, texto);
        if (abastecer)
            QVERIFY(!Abastece({"bico=04", "litros=2", "preco=5.899", "id=" + QString::number(id)}).isEmpty());
        const auto resposta = Espera<TResultadoCaptura>(
            [&](QObject* d, auto c) { Remoto->Captura(d, "impostor", id, QString::number(id), c); });
        QVERIFY2(!resposta.Falhou(), qPrintable(resposta.Erro));
        QCOMPARE(resposta.Dados, (TResultadoCaptura{TTipoMensagem(tipo), texto, false}));
        QVERIFY2(LogOperacoes().constLast().contains(" | " + TOperacoesPosto::UsuarioLocal() + " | captura | - | ID "
                                                     + QString::number(id) + " | falhou"),
                 qPrintable(LogOperacoes().constLast()));
    }

    // The interval: a value refused comes back as the dialog's text and changes nothing.
    void Intervalo_data()
    {
        QTest::addColumn<QString>("segundos");
        QTest::addColumn<qint64>("atual");
        QTest::addColumn<QString>("falha"); // its start
        QTest::newRow("letras") << "abc" << qint64(1) << "Erro ao tentar alterar o tempo de leitura do concentrador";
        QTest::newRow("zero") << "0" << qint64(1) << "Erro ao tentar alterar o tempo de leitura do concentrador";
        QTest::newRow("dois") << "2" << qint64(2) << "";
        QTest::newRow("de volta") << "1" << qint64(1) << "";
    }
    void Intervalo()
    {
        QFETCH(QString, segundos);
        QFETCH(qint64, atual);
        QFETCH(QString, falha);
        const auto resposta = Espera<TResultadoIntervalo>(
            [&](QObject* d, auto c) { Remoto->AlteraIntervalo(d, "impostor", segundos, c); });
        QVERIFY2(!resposta.Falhou(), qPrintable(resposta.Erro));
        QCOMPARE(resposta.Dados.Atual, atual);
        QVERIFY2(falha.isEmpty() ? resposta.Dados.Falha.isEmpty() : resposta.Dados.Falha.startsWith(falha),
                 qPrintable(resposta.Dados.Falha));
        QVERIFY2(LogOperacoes().constLast().contains(" | intervalo | "), qPrintable(LogOperacoes().constLast()));
    }

    // The notice follows the service's: a silent concentrator is said, and its end.
    void AvisoSegueOServico()
    {
        QSignalSpy avisos(Remoto.get(), &TPostoRemoto::AvisoAlterado);
        Ctl({"falha", "modo=silencio"});
        QTRY_VERIFY_WITH_TIMEOUT(Remoto->Aviso().contains("O concentrador não responde"), 60000);
        QVERIFY(!avisos.isEmpty());
        QCOMPARE(avisos.last().first().toString(), Remoto->Aviso());
        Ctl({"falha", "modo=normal"});
        QTRY_VERIFY_WITH_TIMEOUT(Remoto->Aviso().isEmpty(), 60000);
        QCOMPARE(avisos.last().first().toString(), QString());
    }

    // The service killed under the client: it says so, a call pending is answered with the error
    // at once (not at its bound), and so is a new one; the service back, the client attaches by
    // itself with the day's lines and hears the next fueling.
    void ServicoMortoEDeVolta()
    {
        QSignalSpy conexao(Remoto.get(), &TPostoRemoto::ConexaoAlterada);
        QSignalSpy dia(Remoto.get(), &TPostoRemoto::DiaCarregado);
        QSignalSpy linhas(Remoto.get(), &TPostoRemoto::LinhaAbastecimento);
        // Every pump silent: a read of every nozzle takes long.
        Ctl({"falha", "modo=silencio"});
        const auto carga = Espera<QList<TLinhaEncerrante>>([this](QObject* d, auto c) { Remoto->CarregaEncerrantes(d, c); });
        QVERIFY2(!carga.Falhou(), qPrintable(carga.Erro));
        QList<TLinhaEncerrante> todas = carga.Dados;
        for (TLinhaEncerrante& linha : todas)
            linha.Marcado = !linha.CodConcentrador.trimmed().isEmpty();
        std::optional<TRespostaOperacao<TLeituraEncerrantes>> pendente;
        QObject dono;
        Remoto->LeEncerrantes(&dono, "impostor", todas, {},
                              [&](const TRespostaOperacao<TLeituraEncerrantes>& r) { pendente = r; });
        // Time for the call to reach the service, which shows nothing while it reads; the answer
        // below holds whether it did or not (in flight, or refused as the name went).
        QTest::qWait(500);
        QElapsedTimer relogio;
        relogio.start();
        ::kill(static_cast<pid_t>(Servico.processId()), SIGKILL);
        QVERIFY(Servico.waitForFinished(30000));
        QTRY_COMPARE_WITH_TIMEOUT(conexao.size(), 1, 30000);
        QCOMPARE(conexao.first().first().toBool(), false);
        QVERIFY(!Remoto->Conectado());
        QCOMPARE(Remoto->Status(), QString()); // nothing stale shown as the service's
        QTRY_VERIFY_WITH_TIMEOUT(pendente.has_value(), 30000);
        QVERIFY(relogio.elapsed() < 60000); // well within the call's own bound
        QVERIFY2(pendente->Erro.startsWith("O serviço do Linkor "), qPrintable(pendente->Erro));
        const auto nova = Espera<QList<TLinhaPreco>>([this](QObject* d, auto c) { Remoto->CarregaPrecos(d, c); }, 5000);
        QVERIFY2(nova.Erro.startsWith("O serviço do Linkor não está disponível"), qPrintable(nova.Erro));

        Ctl({"falha", "modo=normal"});
        IniciaServico();
        QTRY_COMPARE_WITH_TIMEOUT(conexao.size(), 2, 60000);
        QCOMPARE(conexao.at(1).first().toBool(), true);
        QVERIFY(!Remoto->Status().isEmpty());
        QCOMPARE(dia.size(), 1);
        QCOMPARE(dia.first().first().toStringList(), LogDoDia());
        const QString linha = Abastece({"bico=05", "litros=3", "preco=4.999"});
        QVERIFY(!linha.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!linhas.isEmpty(), 30000);
        QCOMPARE(linhas.last().first().toString(), linha);
    }
};

QTEST_GUILESS_MAIN(TestePostoRemoto)
#include "TestePostoRemoto.moc"
