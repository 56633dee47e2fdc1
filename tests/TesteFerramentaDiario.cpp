// linkor-diario run as the technician runs it: the built program, as a process, against a journal
// this test fills through the library, with and without a Linkor holding the station.
#include "DiarioTeste.h"
#include "SimuladorTeste.h"
#include "TravaInstancia.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>

namespace {

using namespace DiarioTeste;

// The reason held on entry 2. It contains a ';', so the CSV export has to quote it. It is also
// long enough that ListaCortadaNaLargura sees it cut at 100 columns.
const QString kMotivoChave = QStringLiteral("violação de chave; Id 102 já gravado em 11/12/2026");

// 1 waiting, 2 held by the key, 3 stored, 4 discarded, 5 stored and missing, 6 a repeat of 3,
// 7 held for an unknown nozzle, read the day before.
void Preenche(const QString& pasta)
{
    // Opens the journal file that ArquivoDoPosto names for the folder, with a trailing '/'.
    // Entries are numbered in the order they are appended, and the Marca calls below address them
    // by those numbers.
    TDiario d(TDiario::ArquivoDoPosto(pasta + '/'));
    // Ids 101 to 105 become entries 1 to 5, each read id-100 seconds after kAgora. So entry 2 is
    // read 2 s later, and "mostra 2" expects 11/12/2026 08:15:02.
    for (int id = 101; id <= 105; ++id)
        d.Acrescenta(Bruto(id, "04"), kLayoutFid, Campos(id, "04"), kOrigemLeitura, kAgora.addSecs(id - 100));
    // The same record as entry 3 again, appended as entry 6. The tool lists it as "repetido" with
    // "repete a entrada 3".
    d.Acrescenta(Bruto(103, "04"), kLayoutFid, Campos(103, "04"), kOrigemLeitura, kAgora.addSecs(6));
    // Entry 7 has nozzle 09, capture origin and is read a day earlier. It is the only row under
    // --dia=10/12/2026, and the CSV shows it read at 10/12/2026 08:15:00.
    d.Acrescenta(Bruto(107, "09"), kLayoutFid, Campos(107, "09"), kOrigemCaptura, kAgora.addDays(-1));
    d.MarcaRetido(2, kMotivoChave, kAgora);
    // Sequence 41, date, nozzle "004" and time "08:14:59" come back in "mostra 3" and in the
    // messages that refuse to resend or discard entry 3.
    d.MarcaGravado(3, 41, kAgora.date(), "004", "08:14:59", kAgora);
    d.MarcaDescartado(4, "Litragem zero", QString(), kAgora);
    d.MarcaGravado(5, 42, kAgora.date(), "004", "08:14:59", kAgora);
    // Entry 5 is marked stored before it is marked missing. The tool reports it as "sumido", with
    // the reason "gravado, mas não encontrado na tabela MvAbast".
    d.MarcaSumido(5, kAgora);
    d.MarcaRetido(7, "Bico 09 não cadastrado em Bombas", kAgora);
}

// Codigo stays -1 when the process does not end normally, so any expected exit code fails to
// match. Saida and Erro are stdout and stderr split into lines.
struct TResultado {
    int Codigo = -1;
    QStringList Saida;
    QStringList Erro;
};

// Runs the built linkor-diario as a child process with the given arguments and environment. It
// waits for it and collects its exit code and both output streams.
TResultado Roda(const QStringList& argumentos, const QProcessEnvironment& ambiente = QProcessEnvironment::systemEnvironment())
{
    QProcess ferramenta;
    ferramenta.setProgram(Executavel("linkor-diario"));
    ferramenta.setArguments(argumentos);
    QProcessEnvironment limpo = ambiente;
    limpo.remove("COLUMNS");
    if (!ambiente.contains("LINKOR_POSTO"))
        limpo.remove("LINKOR_POSTO");
    if (ambiente.contains("COLUMNS"))
        limpo.insert("COLUMNS", ambiente.value("COLUMNS"));
    ferramenta.setProcessEnvironment(limpo);
    MorreComOTeste(ferramenta);
    ferramenta.start();
    TResultado r;
    // Gives the tool 30 s. A timeout or a crash returns the default TResultado, with Codigo -1 and
    // no lines.
    if (!ferramenta.waitForFinished(30000) || ferramenta.exitStatus() != QProcess::NormalExit)
        return r;
    r.Codigo = ferramenta.exitCode();
    // Splits on '\n' only and drops the empty piece after a final newline. So "a\nb\n" gives
    // {"a","b"}, and empty output gives an empty list rather than {""}. A CRLF-ended line keeps
    // its '\r'.
    auto linhas = [](const QByteArray& texto) {
        QStringList l = QString::fromUtf8(texto).split('\n');
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    };
    r.Saida = linhas(ferramenta.readAllStandardOutput());
    r.Erro = linhas(ferramenta.readAllStandardError());
    return r;
}

// The login of the process's real uid. The tool records it as the person responsible and names it
// in "descartada por", so Mudancas compares against it.
QString Login()
{
    const passwd* p = ::getpwuid(::getuid());
    return QString::fromLocal8Bit(p->pw_name);
}

} // namespace

// Each test gets a fresh temporary folder and runs the tool as a separate process. Results are
// judged only by exit code, output lines and the journal's state afterwards.
class TesteFerramentaDiario : public QObject {
    Q_OBJECT

private slots:
    // Reading commands and mistakes on the command line: the exit code a script sees and the
    // lines the technician reads (each expected line appears, in this order).
    void Comandos_data()
    {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QStringList>("saida");
        QTest::addColumn<QString>("erro");
        // Header of lista. The fixed-width rows below must match character for character, because
        // Comandos compares whole lines.
        const QString cab = "    Nº Lido em     Estado       ID Bico Data     Hora       Litros     Valor Motivo";
        const QString l1 = "     1 11/12 08:15 aguardando  101 04   11/12/26 08:14:59   25,437    150,05";
        const QString l2 = "     2 11/12 08:15 retido      102 04   11/12/26 08:14:59   25,437    150,05 " + kMotivoChave;
        const QString l5 = "     5 11/12 08:15 sumido      105 04   11/12/26 08:14:59   25,437    150,05 gravado, mas não "
                           "encontrado na tabela MvAbast";
        const QString l6 = "     6 11/12 08:15 repetido    103 04   11/12/26 08:14:59   25,437    150,05 repete a entrada 3";
        const QString l7 = "     7 10/12 08:15 retido      107 09   11/12/26 08:14:59   25,437    150,05 Bico 09 não "
                           "cadastrado em Bombas";
        // The check is an ordered subsequence, so the rows for entries 3 and 4 may appear among
        // these unchecked. The count "7 entradas" covers all seven entries.
        QTest::newRow("lista") << QStringList{"lista"} << 0 << QStringList{cab, l1, l2, l5, l6, l7, "7 entradas"}
                               << "";
        QTest::newRow("lista retidos") << QStringList{"lista", "--retidos"} << 0
                                       << QStringList{cab, l2, l7, "2 entradas"} << "";
        QTest::newRow("lista aguardando") << QStringList{"lista", "--aguardando"} << 0
                                          << QStringList{cab, l1, "1 entrada"} << "";
        QTest::newRow("lista sumidos") << QStringList{"lista", "--sumidos"} << 0 << QStringList{cab, l5, "1 entrada"}
                                       << "";
        // --dia given as a separate argument. The next row uses the --dia=DATE form.
        QTest::newRow("lista descartados do dia")
            << QStringList{"lista", "--descartados", "--dia", "11/12/2026"} << 0
            << QStringList{cab, "     4 11/12 08:15 descartado  104 04   11/12/26 08:14:59   25,437    150,05 "
                                "Litragem zero",
                           "1 entrada"}
            << "";
        QTest::newRow("lista do dia anterior") << QStringList{"lista", "--dia=10/12/2026"} << 0
                                               << QStringList{cab, l7, "1 entrada"} << "";
        // The dump has 16 bytes per row. 176 bytes is 0xB0, so the last row starts at offset 00A0
        // and holds bytes 160 to 175.
        QTest::newRow("mostra") << QStringList{"mostra", "2"} << 0
                                << QStringList{"Entrada:            2",
                                               "Lida em:            11/12/2026 08:15:02",
                                               "Origem:             leitura",
                                               "Layout:             fid (176 bytes)",
                                               "Estado:             retido",
                                               "Motivo:             " + kMotivoChave,
                                               "Tentativas:         1",
                                               "Litros:             25,437",
                                               "Preço unitário:     5,8990",
                                               "Valor total:        150,0500",
                                               "Encerrante final:   123456,789",
                                               "Código FID:         00A1B2C3",
                                               "Registro (176 bytes):",
                                               "0000  30 31 30 32 30 34 46 46 46 46 46 46 46 46 46 46  010204FFFFFFFFFF",
                                               "00A0  46 46 46 46 46 46 46 46 46 46 46 46 46 46 46 46  FFFFFFFFFFFFFFFF"}
                                << "";
        QTest::newRow("mostra gravado") << QStringList{"mostra", "3"} << 0
                                        << QStringList{"Estado:             gravado", "Sequência:          41",
                                                       "Data gravada:       11/12/2026", "Bico gravado:       004"}
                                        << "";
        // Exit 2 for an entry that does not exist. "%1" is replaced by the temporary folder's path
        // before comparing.
        QTest::newRow("mostra inexistente") << QStringList{"mostra", "99"} << 2 << QStringList{}
                                            << "A entrada 99 não existe no diário %1/Diario.sqlite.";
        QTest::newRow("ajuda") << QStringList{"--ajuda"} << 0 << QStringList{"Uso: linkor-diario [--pasta PASTA] COMANDO [OPÇÕES]"}
                               << "";
        // Command-line mistakes exit 1 and print one line on stderr and nothing on stdout.
        QTest::newRow("sem comando") << QStringList{} << 1 << QStringList{} << "Falta o comando.";
        QTest::newRow("comando desconhecido") << QStringList{"apaga", "2"} << 1 << QStringList{}
                                              << "Comando desconhecido: apaga";
        QTest::newRow("opção desconhecida") << QStringList{"lista", "--todas"} << 1 << QStringList{}
                                            << "Opção desconhecida: --todas";
        QTest::newRow("dois filtros") << QStringList{"lista", "--retidos", "--sumidos"} << 1 << QStringList{}
                                      << "Dê só um de --aguardando, --retidos, --descartados e --sumidos.";
        QTest::newRow("dia inválido") << QStringList{"lista", "--dia", "31/02/2026"} << 1 << QStringList{}
                                      << "'31/02/2026' não é uma data DD/MM/AAAA.";
        QTest::newRow("mostra sem número") << QStringList{"mostra"} << 1 << QStringList{}
                                           << "O comando mostra precisa do número da entrada.";
        QTest::newRow("número inválido") << QStringList{"mostra", "2x"} << 1 << QStringList{}
                                         << "'2x' não é um número de entrada.";
        QTest::newRow("opção de outro comando") << QStringList{"mostra", "2", "--csv"} << 1 << QStringList{}
                                                << "O comando mostra não aceita a opção --csv.";
        QTest::newRow("exporta sem formato") << QStringList{"exporta"} << 1 << QStringList{}
                                             << "Diga o formato: exporta --csv.";
        // Exit 4 when the folder is missing. Since --pasta is given, Comandos does not prepend the
        // temporary folder.
        QTest::newRow("pasta inexistente") << QStringList{"--pasta", "/nao/existe", "lista"} << 4 << QStringList{}
                                           << "A pasta do posto /nao/existe/ não existe.";
    }
    // Fills a journal, runs the row's arguments against it, then checks the exit code, the
    // expected stdout lines in order and the first stderr line.
    void Comandos()
    {
        QFETCH(QStringList, argumentos);
        QFETCH(int, codigo);
        QFETCH(QStringList, saida);
        QFETCH(QString, erro);
        QTemporaryDir pasta;
        Preenche(pasta.path());
        // --pasta goes before the command so that the tool reads this test's journal and not one
        // from the environment.
        if (!argumentos.contains("--pasta"))
            argumentos = QStringList{"--pasta", pasta.path()} + argumentos;
        const TResultado r = Roda(argumentos);
        QCOMPARE(r.Codigo, codigo);
        // de moves past each match, which enforces the order. An expected line listed twice must
        // also appear twice.
        qsizetype de = 0;
        for (const QString& esperada : saida) {
            const qsizetype achada = r.Saida.indexOf(esperada, de);
            if (achada < 0)
                QFAIL(qPrintable("missing line: \"" + esperada + "\" in:\n" + r.Saida.join('\n')));
            de = achada + 1;
        }
        // Only the first stderr line is compared. For success rows erro is "", and value(0) on an
        // empty list also gives "".
        QCOMPARE(r.Erro.value(0), erro.replace("%1", pasta.path()));
        // Success must leave stderr empty, and failure must leave stdout empty.
        if (codigo == 0)
            QVERIFY(r.Erro.isEmpty());
        else
            QVERIFY(r.Saida.isEmpty());
    }

    // In a terminal the reason is cut to its width; to a file or a pipe it goes whole.
    void ListaCortadaNaLargura()
    {
        QTemporaryDir pasta;
        Preenche(pasta.path());
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        // With COLUMNS at 100, the 77 characters before the reason in entry 2's row leave room for
        // 23 characters of it: "violação de chave; Id 1".
        ambiente.insert("COLUMNS", "100");
        const TResultado r = Roda({"--pasta", pasta.path(), "lista"}, ambiente);
        QCOMPARE(r.Codigo, 0);
        for (const QString& linha : r.Saida)
            QVERIFY2(linha.size() <= 100, qPrintable(linha));
        // Index 2 is entry 2's row, after the header and entry 1.
        QVERIFY(r.Saida.value(2).endsWith(" 150,05 violação de chave; Id 1"));
        QCOMPARE(r.Saida.value(2).size(), 100);
    }

    // The default folder is the program's: LINKOR_POSTO names it as it does for the service.
    void PastaDoAmbiente()
    {
        QTemporaryDir pasta;
        Preenche(pasta.path());
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        // No --pasta is given, so the folder can come only from LINKOR_POSTO. "2 entradas" shows
        // it read this journal's held entries 2 and 7.
        ambiente.insert("LINKOR_POSTO", pasta.path());
        const TResultado r = Roda({"lista", "--retidos"}, ambiente);
        QCOMPARE(r.Codigo, 0);
        QCOMPARE(r.Saida.last(), "2 entradas");
    }

    // A journal that is missing or damaged is reported (exit 4) and left as it is: the tool never
    // makes one and never sets one aside beside a running engine.
    void DiarioAusenteOuDanificado()
    {
        QTemporaryDir pasta;
        // Derives the journal path the same way Preenche does, so the messages can be compared
        // exactly.
        const QString arquivo = TDiario::ArquivoDoPosto(pasta.path() + '/');
        // The folder is empty, so there is no journal to open.
        TResultado r = Roda({"--pasta", pasta.path(), "lista"});
        QCOMPARE(r.Codigo, 4);
        QCOMPARE(r.Erro.value(0), "O diário " + arquivo
                                      + " não existe: nenhum Linkor gravou abastecimentos nesta pasta do posto.");
        // Reporting the missing journal must not create one.
        QVERIFY(!QFile::exists(arquivo));

        QFile f(arquivo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' is not an SQLite database, so opening it fails as damaged.
        f.write(QByteArray(8192, 'x'));
        f.close();
        r = Roda({"--pasta", pasta.path(), "lista"});
        QCOMPARE(r.Codigo, 4);
        QCOMPARE(r.Erro.value(0), "Não foi possível ler o diário " + arquivo + ": o arquivo está danificado");
        // Only the damaged file is in the folder. The tool neither renamed it nor wrote a copy or
        // a new journal beside it.
        QCOMPARE(QDir(pasta.path()).entryList(QDir::Files), QStringList{"Diario.sqlite"});
    }

    // reenvia and descarta act only with a Linkor serving the station (here the test holds its
    // lock, as a running Linkor does); without one they say so, exit 3 and change nothing.
    void Mudancas_data()
    {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<bool>("comLinkor");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("mensagem");
        QTest::addColumn<QStringList>("estados"); // entries 1..7 afterwards
        // The states Preenche leaves, in the form Mudancas reads them. Entry 5 reads "sumido"
        // although its stored state is gravado.
        const QStringList antes{"aguardando", "retido", "gravado", "descartado", "sumido", "repetido", "retido"};
        const QString semLinkor = "Nenhum Linkor está em execução para este posto (pasta %1/): nada foi mudado. "
                                  "Inicie o Linkor (systemctl start linkor-servico, ou a janela) e repita o comando.";
        QTest::newRow("reenvia sem Linkor") << QStringList{"reenvia", "2"} << false << 3 << semLinkor << antes;
        QTest::newRow("reenvia todos sem Linkor") << QStringList{"reenvia", "--todos"} << false << 3 << semLinkor << antes;
        QTest::newRow("descarta sem Linkor") << QStringList{"descarta", "7", "--motivo", "lançado à mão"} << false << 3
                                             << semLinkor << antes;
        // Only entry 2 goes back to waiting. The --nova-sequencia flag is recorded on that entry.
        QTest::newRow("reenvia um") << QStringList{"reenvia", "2", "--nova-sequencia"} << true << 0
                                    << "1 entrada voltou a aguardar (com nova sequência se a chave ainda colidir): o "
                                       "Linkor em execução as envia ao banco em instantes."
                                    << QStringList{"aguardando", "aguardando", "gravado", "descartado", "sumido",
                                                   "repetido", "retido"};
        QTest::newRow("reenvia todos") << QStringList{"reenvia", "--todos"} << true << 0
                                       << "2 entradas voltaram a aguardar: o Linkor em execução as envia ao banco em "
                                          "instantes."
                                       << QStringList{"aguardando", "aguardando", "gravado", "descartado", "sumido",
                                                      "repetido", "aguardando"};
        // A missing entry can be resent by its number. Afterwards it reads "aguardando", not
        // "sumido".
        QTest::newRow("reenvia sumido") << QStringList{"reenvia", "5"} << true << 0
                                        << "1 entrada voltou a aguardar: o Linkor em execução as envia ao banco em "
                                           "instantes."
                                        << QStringList{"aguardando", "retido", "gravado", "descartado", "aguardando",
                                                       "repetido", "retido"};
        // Exit 2 and every state unchanged: a stored entry is never sent again.
        QTest::newRow("reenvia gravado") << QStringList{"reenvia", "3"} << true << 2
                                         << "A entrada 3 já foi gravada no banco do posto (sequência 41 de "
                                            "11/12/2026, bico 004, 08:14:59): não pode ser reenviada."
                                         << antes;
        QTest::newRow("reenvia inexistente") << QStringList{"reenvia", "70"} << true << 2
                                             << "A entrada 70 não existe no diário %1/Diario.sqlite." << antes;
        QTest::newRow("reenvia sem número") << QStringList{"reenvia"} << true << 1
                                            << "Dê o número de uma entrada ou --todos." << antes;
        QTest::newRow("reenvia número e todos") << QStringList{"reenvia", "2", "--todos"} << true << 1
                                                << "Dê o número de uma entrada ou --todos." << antes;
        // The message names the login of the user who ran the tool, followed by the reason given.
        QTest::newRow("descarta") << QStringList{"descarta", "7", "--motivo", "lançado à mão no sistema"} << true << 0
                                  << "Entrada 7 descartada por " + Login() + ": lançado à mão no sistema"
                                  << QStringList{"aguardando", "retido", "gravado", "descartado", "sumido",
                                                 "repetido", "descartado"};
        QTest::newRow("descarta gravado") << QStringList{"descarta", "3", "--motivo", "x"} << true << 2
                                          << "A entrada 3 já foi gravada no banco do posto (sequência 41 de "
                                             "11/12/2026, bico 004, 08:14:59): não pode ser descartada."
                                          << antes;
        QTest::newRow("descarta sem motivo") << QStringList{"descarta", "7"} << true << 1
                                             << "Diga por que a entrada é descartada: --motivo TEXTO." << antes;
        // Even without a Linkor this exits 1, not 3. A blank reason is rejected before the missing
        // Linkor is reported.
        QTest::newRow("descarta motivo vazio") << QStringList{"descarta", "7", "--motivo", " "} << false << 1
                                               << "Diga por que a entrada é descartada: --motivo TEXTO." << antes;
    }
    // Optionally holds the station's lock, as a running Linkor does, runs a change command and
    // then reopens the journal. It checks all seven states, and on success checks who asked, when
    // and what.
    void Mudancas()
    {
        QFETCH(QStringList, argumentos);
        QFETCH(bool, comLinkor);
        QFETCH(int, codigo);
        QFETCH(QString, mensagem);
        QFETCH(QStringList, estados);
        QTemporaryDir pasta;
        Preenche(pasta.path());
        // The lock is only taken when comLinkor is set. Otherwise it stays free so that the tool
        // finds no Linkor.
        TTravaInstancia linkor;
        if (comLinkor)
            QVERIFY(linkor.AdquirePosto(pasta.path()));
        const TResultado r = Roda(QStringList{"--pasta", pasta.path()} + argumentos);
        QCOMPARE(r.Codigo, codigo);
        // Success messages go to stdout and refusals go to stderr. "%1" becomes the folder path.
        QCOMPARE((codigo == 0 ? r.Saida : r.Erro).value(0), mensagem.replace("%1", pasta.path()));
        // Without a Linkor the tool let go of the station at once: a Linkor starting now gets it.
        if (!comLinkor)
            QVERIFY(linkor.AdquirePosto(pasta.path()));

        // Reopened after the tool exited, so it reads what the tool wrote.
        TDiario d(TDiario::ArquivoDoPosto(pasta.path() + '/'));
        QStringList depois;
        for (qint64 n = 1; n <= 7; ++n) {
            // Entries 1 to 7 all exist from Preenche, so dereferencing is expected to hold.
            const TEntradaDiario e = *d.Entrada(n);
            depois.append(e.Sumido ? QStringLiteral("sumido") : NomeEstado(e.Estado));
        }
        QCOMPARE(depois, estados);
        if (codigo != 0)
            return;
        // Who asked is recorded, and what they asked for.
        const TEntradaDiario mudada = *d.Entrada(argumentos.contains("--todos") ? 7 : argumentos[1].toLongLong());
        QCOMPARE(mudada.Responsavel, Login());
        // The time of the change must be within a minute of now.
        QVERIFY(qAbs(mudada.MotivoEm.secsTo(QDateTime::currentDateTime())) < 60);
        // The flag is set only when --nova-sequencia was passed.
        QCOMPARE(mudada.NovaSequencia, argumentos.contains("--nova-sequencia"));
        if (argumentos[0] == "descarta")
            QCOMPARE(mudada.Motivo, "lançado à mão no sistema");
    }

    // The held entries for manual entry: `;`-separated, decimal comma, a reason with `;` quoted.
    void ExportaCsv()
    {
        // Exports only the held entries 2 and 7, each row ending in CRLF.
        QTemporaryDir pasta;
        Preenche(pasta.path());
        const TResultado r = Roda({"--pasta", pasta.path(), "exporta", "--csv"});
        QCOMPARE(r.Codigo, 0);
        QVERIFY(r.Erro.isEmpty());
        // Each line keeps '\r' because Roda splits on '\n' only. Here the total is 150,05, while
        // "mostra" shows 150,0500.
        QCOMPARE(r.Saida,
                 QStringList({"Entrada;Lido em;ID;Bico;Data;Hora;Litros;Preço unitário;Valor total;Encerrante final;"
                              "Código FID;Motivo\r",
                              "2;11/12/2026 08:15:02;102;04;11/12/26;08:14:59;25,437;5,8990;150,05;123456,789;00A1B2C3;"
                              "\"" + kMotivoChave + "\"\r",
                              "7;10/12/2026 08:15:00;107;09;11/12/26;08:14:59;25,437;5,8990;150,05;123456,789;00A1B2C3;"
                              "Bico 09 não cadastrado em Bombas\r"}));
    }
};

// Builds main without a GUI application, since the tool is only run as a separate process.
QTEST_GUILESS_MAIN(TesteFerramentaDiario)
#include "TesteFerramentaDiario.moc"
