// The operator's steps through the station's operator interface, with the real engine, library,
// simulated concentrator and database: each one leaves in LogOperacoes its request line, written
// before the step reaches a pump or the database, and its outcome line with the same number, naming
// the user, the client, the action, the nozzles, before → after and the result, chained; a step
// that did only part of its work is never logged as "ok", and a step whose request line cannot be
// written is not done.
#include "CadeiaLog.h"
#include "ClassCompanyTec.h"
#include "Motor.h"
#include "OperacoesPosto.h"
#include "PostoTeste.h"
#include "SimuladorTeste.h"

#include <QScopeGuard>

#include <optional>

namespace {

// Waits for a step's answer (the engine runs on this thread: its jobs run while the test waits).
template <class T, class F>
TRespostaOperacao<T> Espera(F pede)
{
    // The answer is kept in an optional so that "not answered yet" is told apart from any answer;
    // the callback only stores a copy, and the wait below polls for it.
    std::optional<TRespostaOperacao<T>> resposta;
    // `pede` hands this callback to the step. The lambda holds the optional by reference, so it
    // must be called before this function returns; the wait either sees it called or ends the
    // process.
    pede([&resposta](const TRespostaOperacao<T>& r) { resposta = r; });
    // qWaitFor spins the event loop, which lets the engine's jobs on this thread run and answer.
    // It gives up after 60 s.
    if (!QTest::qWaitFor([&] { return resposta.has_value(); }, 60000))
        qFatal("the step did not answer");
    return *resposta;
}

// An open shift covering the test clock (09/12/2025 14:03:28).
void TurnoDoDia(TPostoTeste& posto)
{
    // Status 'N' with hours 06:00 to 22:00 on 09.12.2025 brackets the test clock's 14:03:28.
    // Controle '000777' is the shift named in the "grava encerrantes" row's "ok (turno 000777)".
    posto.Executa("Insert Into MvTurno (Controle, CODEMPRESA, CodTurno, CODVENDEDOR, DTMOVIMENTO, HRABERTURA, "
                  "DtTermino, HrTermino, STATUS) Values ('000777', '00', '1', '001', '09.12.2025', "
                  "'09.12.2025 06:00:00', '09.12.2025', '09.12.2025 22:00:00', 'N')");
}

// The file's lines, CR LF ends.
QStringList LinhasDoLog(const TPostoTeste& posto)
{
    // Splitting "a\r\nb\r\n" gives {"a", "b", ""}. Removing the empty strings gives {"a", "b"},
    // and it drops any blank line in between as well.
    QStringList linhas = posto.Arquivo("LogOperacoes").split("\r\n");
    linhas.removeAll(QString());
    return linhas;
}

// A request line and its outcome line: same number, same who and action, the chain intact.
void ConferePar(const QStringList& linhas, qsizetype pedido, qsizetype resultado)
{
    // Nine separators make ten fields: 0 time, 1 request number, 2 kind, 3 user, 4 client, 5
    // action, 6 nozzles, 7 before → after, 8 result, and one last field after the result.
    QCOMPARE(linhas[pedido].count(" | "), 9);
    QCOMPARE(linhas[resultado].count(" | "), 9);
    QCOMPARE(linhas[pedido].section(" | ", 2, 2), QString("pedido"));
    // A request line is written before the step runs, so its result field can only hold "-".
    QCOMPARE(linhas[pedido].section(" | ", 8, 8), QString("-"));
    QCOMPARE(linhas[resultado].section(" | ", 2, 2), QString("resultado"));
    // The request number is what pairs an outcome with its request.
    QCOMPARE(linhas[resultado].section(" | ", 1, 1), linhas[pedido].section(" | ", 1, 1));
    // Only user, client and action must match. Nozzles and before → after may differ: a request
    // for a reading has "-" where its outcome has the values read.
    QCOMPARE(linhas[resultado].section(" | ", 3, 5), linhas[pedido].section(" | ", 3, 5));
    // VerificaCadeia checks every line given, so one broken link anywhere fails each pair checked.
    QCOMPARE(VerificaCadeia(linhas).Quebrada, 0);
}

// Takes the rows by value and returns the marked copy. Any nozzle not in `bicos` ends up unmarked,
// even if it came in marked.
QList<TLinhaEncerrante> Marca(QList<TLinhaEncerrante> linhas, const QStringList& bicos)
{
    for (TLinhaEncerrante& linha : linhas)
        linha.Marcado = bicos.contains(linha.CodBico);
    return linhas;
}

} // namespace

// TSimuladorTeste supplies the simulator process, Link, Ctl, Executavel and IniciaSimuladorNaPasta
// used below.
class TesteLogOperacoes : public QObject, public TSimuladorTeste {
    Q_OBJECT
private slots:
    // Runs once before any test, so every engine started with DriverReal loads the built library.
    void initTestCase() { TCompanyTec::DefineArquivoBiblioteca(Executavel("libCompanytec.so")); }
    // Runs after each test function and after each data row. It stops the simulator that row
    // started, so the next row starts a fresh one.
    void cleanup()
    {
        // Tests on the fake concentrator never start the simulator, hence the state check.
        if (Simulador.state() != QProcess::NotRunning) {
            Simulador.terminate();
            Simulador.waitForFinished(5000);
        }
    }

    // In the rows, a silent pump changes the before → after text. A read leaves 03 out, while a
    // recording shows 03's after value as its old 254001,750.
    void UmaLinhaPorAcao_data()
    {
        QTest::addColumn<QString>("acao");
        QTest::addColumn<QStringList>("mudos");   // simulator nozzles whose pump does not answer
        QTest::addColumn<bool>("bancoRecusa");    // the database refuses the change
        QTest::addColumn<QString>("linha");       // the line after its time
        QTest::addColumn<QString>("resultado");   // the start of its result field
        // The new prices are the "6,25" and "6,1" set below, logged with three decimals. The line
        // states the requested change even when the row ends partial or failed.
        const QString precos = "maria | janela | preço | 01, 03 | 01: 6,190 → 6,250; 03: 5,990 → 6,100 | ";
        QTest::newRow("preço") << "preço" << QStringList{} << false << precos << "ok";
        // Simulator code 44 is nozzle 03 and 04 is nozzle 01, as the totalizers set in
        // UmaLinhaPorAcao and expected here show.
        QTest::newRow("preço, uma bomba muda")
            << "preço" << QStringList{"44"} << false << precos
            << "parcial: Erro ao atualizar o preco na Bomba: 03; o banco ficou com o preço antigo desses bicos. "
               "Com o preço novo na bomba e no banco: 01.";
        // Only the start of the result is compared; the database's own message follows it.
        QTest::newRow("preço, banco recusa") << "preço" << QStringList{} << true << precos
                                             << "falhou: Erro ao gravar os preços no banco: ";
        QTest::newRow("bloqueia") << "bloqueia" << QStringList{} << false
                                  << "maria | janela | bloqueia | 03 | 03: liberado → bloqueado | " << "ok";
        QTest::newRow("libera") << "libera" << QStringList{} << false
                                << "maria | janela | libera | 03 | 03: bloqueado → liberado | " << "ok";
        // The after values 152350,500 and 254010,250 are the simulator totalizers 152350.5 and
        // 254010.25 set by Ctl below.
        QTest::newRow("lê encerrantes") << "lê encerrantes" << QStringList{} << false
                                        << "maria | janela | lê encerrantes | 01, 03 | 01: 152340,125 → 152350,500; 03: "
                                           "254001,750 → 254010,250 | "
                                        << "ok";
        QTest::newRow("lê encerrantes, uma bomba muda")
            << "lê encerrantes" << QStringList{"44"} << false
            << "maria | janela | lê encerrantes | 01, 03 | 01: 152340,125 → 152350,500 | " << "parcial: não lidos 03";
        // Only 03's after value is left open. Each row completes it: the value read, or the old
        // 254001,750 when 03 was not read.
        const QString grava = "maria | janela | grava encerrantes | 01, 03 | 01: 152340,125 → 152350,500; 03: 254001,750 → ";
        QTest::newRow("grava encerrantes") << "grava encerrantes" << QStringList{} << false
                                           << grava + "254010,250 | " << "ok (turno 000777)";
        QTest::newRow("grava encerrantes, uma bomba muda")
            << "grava encerrantes" << QStringList{"44"} << false << grava + "254001,750 | "
            << "falhou: Encerrante não lido dos bicos: 03 Nada foi gravado";
        // The doubled backslash makes the expected text contain a literal \x0a, the form the line
        // gives to the line break in the database's exception message, keeping the entry on one
        // line.
        QTest::newRow("grava encerrantes, banco recusa")
            << "grava encerrantes" << QStringList{} << true << grava + "254010,250 | "
            << "falhou: Erro ao gravar as informações no banco exception 1\\x0a-ERRO_RECUSA";
        // The sale below always carries ID 37. "captura ausente" asks for 99, which no sale has.
        QTest::newRow("captura") << "captura" << QStringList{} << false << "maria | janela | captura | - | ID 37 | " << "ok";
        QTest::newRow("captura, ID ausente") << "captura ausente" << QStringList{} << false
                                             << "maria | janela | captura | - | ID 99 | "
                                             << "falhou: Registro de abastecimento nº: 99 não encontrado.";
        // The concentrator's previous clock is not known, so before is "?" and after is the test
        // clock.
        QTest::newRow("relógio") << "relógio" << QStringList{} << false
                                 << "maria | janela | relógio | - | ? → 09/12/2025 14:03:28 | " << "ok";
        QTest::newRow("intervalo") << "intervalo" << QStringList{} << false
                                   << "maria | janela | intervalo | - | 5 s → 30 s | " << "ok";
        // A refused change still logs the requested 5 s → 30 s; the answer's Atual stays 5.
        QTest::newRow("intervalo, banco recusa")
            << "intervalo" << QStringList{} << true << "maria | janela | intervalo | - | 5 s → 30 s | "
            << "falhou: Erro ao tentar alterar o tempo de leitura do concentrador";
    }
    void UmaLinhaPorAcao()
    {
        QFETCH(QString, acao);
        QFETCH(QStringList, mudos);
        QFETCH(bool, bancoRecusa);
        QFETCH(QString, linha);
        QFETCH(QString, resultado);
        // Each row gets its own station folder and database, so LogOperacoes holds only this row's
        // lines.
        TPostoTeste posto;
        TurnoDoDia(posto);
        // This is the "5 s" before value of the intervalo rows.
        posto.Executa("Update ParaPosto Set TEMPOLECONCENTRADOR = 5");
        // The database refuses while the test holds its lock row (armed once the engine is up).
        posto.Executa("Create Table TravaGravacao (Trava Integer)");
        // Triggers on the three tables the steps change fire only while TravaGravacao has a row.
        // The steps can write until the test inserts the lock row.
        posto.Executa("Create Exception ERRO_RECUSA 'alteração recusada'");
        for (const char* tabela : {"Bombas", "MvEncerrantes", "ParaPosto"})
            posto.Executa(QString("Create Trigger RECUSA_%1 For %1 Before Insert Or Update As Begin "
                                  "If (Exists(Select 1 From TravaGravacao)) Then Exception ERRO_RECUSA; End")
                              .arg(tabela));
        // Link is the simulator's port. COMPANYTEC_PORTA1 points the real driver at it.
        QVERIFY2(IniciaSimuladorNaPasta(posto.Pasta.path()), "concentrador-sim did not come up");
        qputenv("COMPANYTEC_PORTA1", QFile::encodeName(Link));
        posto.DriverReal = true;
        TLinkor& linkor = posto.IniciaMotor();
        // Polling is stopped, so the concentrator and the database see only the step under test.
        linkor.Ciclo().ParaLeitura();
        if (bancoRecusa)
            posto.Executa("Insert Into TravaGravacao Values (1)");
        TMotor motor(linkor);
        TOperacoesLocais operacoes(motor);
        // `dono` is the receiver every step's answer is tied to; it outlives all the waits below.
        QObject dono;
        const QString usuario = "maria";
        // These totalizers are the "after" values the reading rows expect: 04 is nozzle 01 and 44
        // is nozzle 03.
        Ctl({"bico", "bico=04", "encerrante=152350.5"});
        Ctl({"bico", "bico=44", "encerrante=254010.25"});
        if (!mudos.isEmpty())
            Ctl({"falha", "modo=silencio", "bicos=" + mudos.join(",")});
        // 03's price before the step, compared after it to see whether the change was kept.
        const QString precoAntes = posto.Linhas("Select PrecoVenda From Bombas Where CodBico = '03'", {"PrecoVenda"}).join("");

        QString avisoLog;
        if (acao == "preço") {
            auto carga = Espera<QList<TLinhaPreco>>([&](auto fim) { operacoes.CarregaPrecos(&dono, fim); });
            QList<TLinhaPreco> linhas;
            // Only 01 and 03 are sent, with comma decimals; `continue` drops every other nozzle,
            // so the line names "01, 03".
            for (TLinhaPreco l : carga.Valor()) {
                if (l.CodBico == "01")
                    l.Preco = "6,25";
                else if (l.CodBico == "03")
                    l.Preco = "6,1";
                else
                    continue;
                linhas << l;
            }
            const auto r = Espera<TResultadoPrecos>([&](auto fim) { operacoes.GravaPrecos(&dono, usuario, linhas, fim); });
            // The call itself succeeds even when part is refused: refusal is carried in r.Dados,
            // which fails exactly when the database refuses or a pump is silent.
            QVERIFY(!r.Falhou());
            avisoLog = r.AvisoLog;
            QCOMPARE(r.Dados.Falhou(), bancoRecusa || !mudos.isEmpty());
            // What was refused keeps its old price.
            const QString precoDepois =
                posto.Linhas("Select PrecoVenda From Bombas Where CodBico = '03'", {"PrecoVenda"}).join("");
            QCOMPARE(precoDepois == precoAntes, bancoRecusa || !mudos.isEmpty());
        } else if (acao == "bloqueia" || acao == "libera") {
            const bool bloqueia = acao == "bloqueia";
            // The two flags are set opposite to each other by the action; 068 is nozzle 03's
            // concentrator code.
            const QList<TBicoBloqueio> bicos{{"03", "BICO 03", "068", bloqueia, !bloqueia}};
            const auto r = Espera<TResultadoBloqueio>([&](auto fim) { operacoes.Bloqueia(&dono, usuario, bicos, fim); });
            QVERIFY(!r.Falhou());
            QCOMPARE(bloqueia ? r.Dados.Bloqueados : r.Dados.Liberados, QStringList("03"));
            avisoLog = r.AvisoLog;
        } else if (acao == "lê encerrantes" || acao == "grava encerrantes") {
            auto carga = Espera<QList<TLinhaEncerrante>>([&](auto fim) { operacoes.CarregaEncerrantes(&dono, fim); });
            const QList<TLinhaEncerrante> linhas = Marca(carga.Valor(), {"01", "03"});
            int progressos = 0;
            const auto lidas = Espera<TLeituraEncerrantes>([&](auto fim) {
                // Progress is reported for each marked nozzle, the silent one included, so two
                // calls are expected in every row.
                operacoes.LeEncerrantes(&dono, usuario, linhas, [&](int, const TLinhaEncerrante&, const QString&) { ++progressos; },
                                        fim);
            });
            QVERIFY(!lidas.Falhou());
            QCOMPARE(progressos, 2);
            QCOMPARE(lidas.Dados.NaoLidos, mudos.isEmpty() ? QStringList() : QStringList("03"));
            avisoLog = lidas.AvisoLog;
            if (acao == "grava encerrantes") {
                // The read already wrote its pair. With the file gone, the two-line check below
                // sees only the recording's pair, written to a new file.
                QFile::remove(posto.Pasta.filePath("LogOperacoes")); // only the recording's line counts here
                const auto r = Espera<TResultadoGravacao>([&](auto fim) {
                    // The recording gets the values just read. With 03 unread nothing is stored
                    // ("Nada foi gravado") and Encerra is false.
                    operacoes.GravaEncerrantes(&dono, usuario, lidas.Dados.Linhas, {}, fim);
                });
                QVERIFY(!r.Falhou());
                QCOMPARE(r.Dados.Encerra, mudos.isEmpty() && !bancoRecusa);
                avisoLog = r.AvisoLog;
            }
        } else if (acao.startsWith("captura")) {
            const qint32 id = acao == "captura" ? 37 : 99;
            Ctl({"abastece", "bico=44", "litros=10", "preco=5.99", "id=37"});
            const auto r = Espera<TResultadoCaptura>([&](auto fim) {
                operacoes.Captura(&dono, usuario, id, QString::number(id), fim);
            });
            QVERIFY(!r.Falhou());
            // Only ID 37 exists on the concentrator, so only it is stored.
            QCOMPARE(r.Dados.Gravado, id == 37);
            avisoLog = r.AvisoLog;
        } else if (acao == "relógio") {
            const auto r = Espera<TResultadoRelogio>([&](auto fim) { operacoes.AcertaRelogio(&dono, usuario, fim); });
            QVERIFY(!r.Falhou());
            avisoLog = r.AvisoLog;
        } else if (acao == "intervalo") {
            const auto r = Espera<TResultadoIntervalo>([&](auto fim) {
                operacoes.AlteraIntervalo(&dono, usuario, "30", fim);
            });
            QVERIFY(!r.Falhou());
            QCOMPARE(r.Dados.Falha.isEmpty(), !bancoRecusa);
            // Atual is the interval in effect: 30 after the change, 5 when the database refused
            // it.
            QCOMPARE(r.Dados.Atual, bancoRecusa ? 5 : 30);
            avisoLog = r.AvisoLog;
        } else {
            QFAIL("unknown action");
        }
        // An empty AvisoLog means both lines reached the file; PedidoAntesDoPasso shows the other
        // case.
        QCOMPARE(avisoLog, QString());

        const QStringList linhas = LinhasDoLog(posto);
        QCOMPARE(linhas.size(), 2);
        ConferePar(linhas, 0, 1);
        // Only user, client and action from `linha` are checked on the request line, since its
        // nozzle and value fields may still be "-".
        QVERIFY2(linhas[0].section(" | ", 3).startsWith(linha.section(" | ", 0, 2) + " | "), qPrintable(linhas[0]));
        // The engine's clock is the fixed test clock, so the outcome's time is exact.
        QCOMPARE(linhas[1].section(" | ", 0, 0), QString("09/12/2025 14:03:28"));
        const QString prefixo = linha;
        // From the user field on, the outcome line must equal `linha` exactly, and then its result
        // must begin with `resultado`.
        QVERIFY2(linhas[1].section(" | ", 3).startsWith(prefixo), qPrintable(linhas[1]));
        QVERIFY2(linhas[1].section(" | ", 3).mid(prefixo.size()).startsWith(resultado), qPrintable(linhas[1]));
    }

    void DiarioPelaInterface()
    {
        // A fueling on a nozzle the station does not know is held in the journal; the interface
        // lists it and sends it back to waiting, and the resend is logged. An entry that cannot
        // be resent is an error with the journal's words, logged as failed.
        TPostoTeste posto;
        posto.Executa("Update Bombas Set CodConcentrador = NULL Where CodBico = '04'"); // 45 unknown
        QVERIFY2(IniciaSimuladorNaPasta(posto.Pasta.path()), "concentrador-sim did not come up");
        qputenv("COMPANYTEC_PORTA1", QFile::encodeName(Link));
        posto.DriverReal = true;
        TLinkor& linkor = posto.IniciaMotor();
        linkor.Ciclo().ParaLeitura();
        TMotor motor(linkor);
        TOperacoesLocais operacoes(motor);
        QObject dono;
        Ctl({"abastece", "bico=45", "litros=10", "preco=5.99", "id=38"});
        // The sale on 45 is not stored: it is held in the journal, which the listing below shows.
        const auto captura = Espera<TResultadoCaptura>([&](auto fim) { operacoes.Captura(&dono, "jose", 38, "38", fim); });
        QVERIFY(!captura.Dados.Gravado);
        const auto retidos = Espera<QList<TEntradaDiario>>([&](auto fim) {
            operacoes.ListaDiario(&dono, TFiltroDiario::Retidos, {}, fim);
        });
        QCOMPARE(retidos.Valor().size(), 1);
        QCOMPARE(retidos.Dados[0].Campos.Id, 38);

        const auto reenvio = Espera<TResultadoReenvio>([&](auto fim) {
            // Entry 0 is logged as "todas as retidas" and resends the one held entry.
            operacoes.ReenviaDiario(&dono, "jose", 0, false, fim);
        });
        QCOMPARE(reenvio.Valor().Quantas, 1);
        const auto inexistente = Espera<TResultadoReenvio>([&](auto fim) {
            // Entry 999 does not exist: the answer carries the journal's error text, and Valor()
            // throws EErro instead of giving data.
            operacoes.ReenviaDiario(&dono, "jose", 999, false, fim);
        });
        QVERIFY(inexistente.Erro.contains("A entrada 999 não existe no diário"));
        QVERIFY_THROWS_EXCEPTION(EErro, inexistente.Valor());

        const QStringList linhas = LinhasDoLog(posto);
        // Three pairs in order: the capture, the resend of all, and the resend of 999.
        QCOMPARE(linhas.size(), 6);
        // Each request line is followed directly by its outcome line, with no other step in
        // between.
        for (qsizetype i = 0; i < linhas.size(); i += 2)
            ConferePar(linhas, i, i + 1);
        QVERIFY2(linhas[1].contains("| jose | janela | captura | - | ID 38 | falhou: "), qPrintable(linhas[1]));
        QCOMPARE(linhas[3].section(" | ", 3, 8), QString("jose | janela | reenvia diário | - | todas as retidas: "
                                                          "retida → aguardando | ok: 1 entrada(s)"));
        QVERIFY2(linhas[5].contains("| jose | janela | reenvia diário | - | entrada 999: retida → aguardando | falhou: "),
                 qPrintable(linhas[5]));
        QVERIFY(linhas[5].contains("A entrada 999 não existe no diário"));
    }

    void BloqueioComUmBicoRecusado()
    {
        // Two nozzles blocked, the concentrator refuses one: the answer names each, and the line
        // says partial, naming the one left as it was.
        TPostoTeste posto;
        // The fake refuses code 133 (nozzle 06); code 068 (nozzle 03) is still blocked.
        posto.PreparaFalso = [](TConcentradorFalso& falso) { falso.CodigosRecusados = {"133"}; };
        TLinkor& linkor = posto.IniciaMotor();
        linkor.Ciclo().ParaLeitura();
        TMotor motor(linkor);
        TOperacoesLocais operacoes(motor);
        QObject dono;
        const QList<TBicoBloqueio> bicos{{"03", "BICO 03", "068", true, false}, {"06", "BICO 06", "133", true, false}};
        const auto r = Espera<TResultadoBloqueio>([&](auto fim) { operacoes.Bloqueia(&dono, "ana", bicos, fim); });
        // Valor() returns despite the refusal: a partial outcome is data, not an error.
        QCOMPARE(r.Valor().Bloqueados, QStringList("03"));
        QCOMPARE(r.Dados.BicosFalhos, QStringList("06"));
        QCOMPARE(r.Dados.Falhas.size(), 1);
        // The answer's failure text has a CR after "06". In the log line that place holds a space,
        // as the check below expects.
        QVERIFY(r.Dados.Falhas[0].startsWith("Erro ao bloquear o Bico: 06\r"));
        const QStringList linhas = LinhasDoLog(posto);
        QCOMPARE(linhas.size(), 2);
        ConferePar(linhas, 0, 1);
        QVERIFY2(linhas[1].section(" | ", 3).startsWith("ana | janela | bloqueia | 03, 06 | 03: liberado → bloqueado; 06: "
                                                         "liberado → bloqueado | parcial: sem efeito em 06: Erro ao "
                                                         "bloquear o Bico: 06 "),
                 qPrintable(linhas[1]));
    }

    void PedidoNaoGravadoNaoFazOPasso()
    {
        // LogOperacoes cannot be written (a folder stands in its place): the interval is not
        // changed, the answer says why, the error log says so, and the request line is kept with
        // an outcome line saying it was not done, both written once the file can be.
        TPostoTeste posto;
        // A folder under the file's name makes every write to LogOperacoes fail.
        QVERIFY(QDir(posto.Pasta.path()).mkdir("LogOperacoes"));
        TLinkor& linkor = posto.IniciaMotor();
        linkor.Ciclo().ParaLeitura();
        // The interval before the step, to prove the step never changed it.
        const int intervalo = linkor.Ciclo().LeConcentrador().interval();
        TMotor motor(linkor);
        TOperacoesLocais operacoes(motor);
        QObject dono;
        const auto r = Espera<TResultadoIntervalo>([&](auto fim) {
            operacoes.AlteraIntervalo(&dono, "maria", "30", fim);
        });
        // A request line that cannot be written fails the whole answer. A lost outcome line only
        // adds a warning, as PedidoAntesDoPasso shows.
        QVERIFY(r.Falhou());
        QVERIFY2(r.Erro.contains("O log de operações não pôde ser gravado: a operação não foi feita."), qPrintable(r.Erro));
        QCOMPARE(linkor.Ciclo().LeConcentrador().interval(), intervalo);
        QVERIFY(posto.LinhasErro().join("\n").contains("O log de operações não pôde ser gravado"));
        QVERIFY(QDir(posto.Pasta.path()).rmdir("LogOperacoes"));
        // With the folder gone, Descarrega writes the held lines; it returns true once they are in
        // the file.
        QVERIFY(linkor.Contexto().LogOperacoes().Descarrega());
        const QStringList linhas = LinhasDoLog(posto);
        QCOMPARE(linhas.size(), 2);
        ConferePar(linhas, 0, 1);
        QVERIFY2(linhas[1].section(" | ", 3).startsWith("maria | janela | intervalo | - | "), qPrintable(linhas[1]));
        QVERIFY2(linhas[1].contains(" | falhou: O log de operações não pôde ser gravado: a operação não foi feita."),
                 qPrintable(linhas[1]));
    }

    void NumeroSegueOArquivo()
    {
        // A restart goes on from the file's last request number and chains to its last line,
        // after older unchained lines.
        TPostoTeste posto;
        // This older line has no number, kind or chain field, so VerificaCadeia counts it as
        // unchained.
        const QString antiga = "08/12/2025 10:00:00 | ana | preço | 01 | 01: 5,990 → 6,190 | ok";
        // An outcome numbered 41, chained from the start of a chain: the last line the restarted
        // engine must follow.
        const QString anterior = EncadeiaLinha(kInicioCadeia, "08/12/2025 11:00:00 | 41 | resultado | ana | janela | "
                                                              "relógio | - | ? → 08/12/2025 11:00:00 | ok");
        {
            QFile arquivo(posto.Pasta.filePath("LogOperacoes"));
            QVERIFY(arquivo.open(QIODevice::WriteOnly));
            arquivo.write((antiga + "\r\n" + anterior + "\r\n").toUtf8());
        }
        // Starting the engine reads the file, so its next request takes number 42.
        TLinkor& linkor = posto.IniciaMotor();
        linkor.Ciclo().ParaLeitura();
        TMotor motor(linkor);
        TOperacoesLocais operacoes(motor);
        QObject dono;
        const auto r = Espera<TResultadoRelogio>([&](auto fim) { operacoes.AcertaRelogio(&dono, "maria", fim); });
        QVERIFY(!r.Falhou());
        const QStringList linhas = LinhasDoLog(posto);
        QCOMPARE(linhas.size(), 4);
        // The older lines stay as they were, and the new pair is appended after them.
        QCOMPARE(linhas.mid(0, 2), (QStringList{antiga, anterior}));
        ConferePar(linhas, 2, 3);
        QCOMPARE(linhas[2].section(" | ", 1, 2), QString("42 | pedido"));
        // Only the older line is unchained; the new pair chains on from `anterior`.
        QCOMPARE(VerificaCadeia(linhas).SemCadeia, 1);
    }

    void PedidoAntesDoPasso()
    {
        // While the concentrator is being asked, the request line is already in the file, whole
        // and chained: what a kill at that moment leaves. The outcome line then cannot be written
        // (a folder stands in the file's place): the step is still done and answered, with the
        // warning, and its outcome line follows the request once the file is back.
        TPostoTeste posto;
        TurnoDoDia(posto);
        QStringList duranteOPasso;
        const QString arquivo = posto.Pasta.filePath("LogOperacoes");
        posto.PreparaFalso = [&](TConcentradorFalso& falso) {
            falso.Encerrantes["44"] = TConcentradorFalso::Encerrante("44", 254010.25);
            // Runs while 03's totalizer is being read. It saves the file as it is, then sets a
            // folder in its place so the outcome line cannot be written.
            falso.AoLerEncerrante = [&] {
                duranteOPasso = LinhasDoLog(posto);
                QFile::rename(arquivo, arquivo + ".guardado");
                QDir(posto.Pasta.path()).mkdir("LogOperacoes");
            };
        };
        TLinkor& linkor = posto.IniciaMotor();
        linkor.Ciclo().ParaLeitura();
        TMotor motor(linkor);
        TOperacoesLocais operacoes(motor);
        QObject dono;
        auto carga = Espera<QList<TLinhaEncerrante>>([&](auto fim) { operacoes.CarregaEncerrantes(&dono, fim); });
        const QList<TLinhaEncerrante> linhas = Marca(carga.Valor(), {"03"});
        const auto r = Espera<TLeituraEncerrantes>([&](auto fim) {
            // The second value of TSolicitante goes to the client field, where a plain user name
            // gives "janela".
            operacoes.LeEncerrantes(&dono, TSolicitante("maria", ":1.7"), linhas, {}, fim);
        });
        QVERIFY(!r.Falhou());
        // The reading itself succeeds; only the lost outcome line is reported, in AvisoLog.
        QVERIFY(r.AvisoLog.startsWith("O log de operações não pôde ser gravado"));

        QCOMPARE(duranteOPasso.size(), 1);
        // Only the request line exists: nozzles "03", no values and no result yet.
        QCOMPARE(duranteOPasso[0].section(" | ", 1, 8), QString("1 | pedido | maria | :1.7 | lê encerrantes | 03 | - | -"));
        QCOMPARE(VerificaCadeia(duranteOPasso).Quebrada, 0);

        QVERIFY(QDir(posto.Pasta.path()).rmdir("LogOperacoes"));
        QVERIFY(QFile::rename(arquivo + ".guardado", arquivo));
        // The held outcome line is appended after the restored request line, keeping the pair
        // together.
        QVERIFY(linkor.Contexto().LogOperacoes().Descarrega());
        const QStringList depois = LinhasDoLog(posto);
        QCOMPARE(depois.size(), 2);
        QCOMPARE(depois[0], duranteOPasso[0]);
        ConferePar(depois, 0, 1);
        QVERIFY2(depois[1].section(" | ", 1, 7).startsWith("1 | resultado | maria | :1.7 | lê encerrantes | 03 | 03: "),
                 qPrintable(depois[1]));
    }
};

int main(int argc, char** argv)
{
    // QCoreApplication gives the event loop that qWaitFor spins for the engine's jobs, and qExec
    // runs every private slot with the command-line test options.
    QCoreApplication aplicacao(argc, argv);
    TesteLogOperacoes teste;
    return QTest::qExec(&teste, argc, argv);
}
#include "TesteLogOperacoes.moc"
