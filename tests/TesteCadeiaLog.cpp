// LogOperacoes' lines as written: every control character and "|" escaped inside a field, their
// copy's fields in the system journal, the chain that shows an edited, inserted or deleted line, the writer that goes on from the file's
// last line (older unchained lines before it), and `linkorctl verifica-log` on such files.
#include "CadeiaLog.h"
#include "LogArquivos.h"
#include "LogOperacoes.h"
#include "Regional.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Older six-field lines, as written before lines were chained.
const QStringList kAntigas{
    "08/12/2025 10:00:00 | ana | preço | 01 | 01: 5,990 → 6,190 | ok",
    "08/12/2025 10:05:00 | ana | bloqueia | 03 | 03: liberado → bloqueado | ok",
};

// Builds `quantas` chained lines from `anterior`, each linked to the hash of the one before. Both
// arg calls get `i`, so the seconds digit and the operation number match: for i = 2 the body is
// "09/12/2025 14:03:22 | 2 | pedido | …".
QStringList Encadeadas(int quantas, QString anterior = kInicioCadeia)
{
    QStringList linhas;
    for (int i = 1; i <= quantas; ++i) {
        linhas << EncadeiaLinha(anterior, QStringLiteral("09/12/2025 14:03:2%1 | %2 | pedido | maria | janela | "
                                                         "intervalo | - | 5 s → 30 s | -")
                                              .arg(i)
                                              .arg(i));
        // The next line must link to the whole chained line just produced, not to its body. That
        // link is what lets a deleted or inserted line show up as a break.
        anterior = HashDaLinha(linhas.last());
    }
    return linhas;
}

// Truncates, then ends every line with CRLF. If open fails, QVERIFY records the failure and
// returns from this helper only.
void GravaArquivo(const QString& caminho, const QStringList& linhas)
{
    QFile arquivo(caminho);
    QVERIFY(arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString& linha : linhas)
        arquivo.write(linha.toUtf8() + "\r\n");
}

// A missing file gives an empty list. Splitting on CRLF leaves an empty element after the last
// terminator, and removeAll drops it along with any blank line.
QStringList LeArquivo(const QString& caminho)
{
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        return {};
    QStringList linhas = QString::fromUtf8(arquivo.readAll()).split("\r\n");
    linhas.removeAll(QString());
    return linhas;
}

} // namespace

// Unit tests for field escaping, the journal copy, chain verification, a writer resuming after
// older lines, and the linkorctl command run as a child process.
class TesteCadeiaLog : public QObject {
    Q_OBJECT
private slots:
    void Campo_data()
    {
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QString>("campo");
        QTest::newRow("simples") << "03: 5,899 → 6,100" << "03: 5,899 → 6,100";
        QTest::newRow("vazio") << "" << "-";
        QTest::newRow("só brancos") << "   " << "-";
        QTest::newRow("brancos nas pontas") << "  ok  " << "ok";
        QTest::newRow("barra vertical") << "a | b|c" << "a \\x7c b\\x7cc";
        QTest::newRow("CR LF") << "Erro ao bloquear\r\nBico: 06" << "Erro ao bloquear\\x0d\\x0aBico: 06";
        QTest::newRow("quebra no fim") << "falhou\n" << "falhou\\x0a";
        QTest::newRow("tab no começo") << "\tx" << "\\x09x";
        QTest::newRow("escape de terminal") << "\x1b[31mvermelho" << "\\x1b[31mvermelho";
        // QChar(0) is built separately because a NUL inside a string literal would end it there.
        QTest::newRow("NUL e DEL") << QString(QChar(0)) + "a\x7f" << "\\x00a\\x7f";
        QTest::newRow("controle C1") << QString(QChar(0x85)) + QString(QChar(0x9b)) << "\\x85\\x9b";
        QTest::newRow("separador de linha") << QString(QChar(0x2028)) + "x" + QString(QChar(0x2029)) << "\\u2028x\\u2029";
        QTest::newRow("marca de direção") << "a" + QString(QChar(0x202e)) + "b" << "a\\u202eb";
        QTest::newRow("barra invertida") << "a\\x7c" << "a\\\\x7c";
    }
    void Campo()
    {
        QFETCH(QString, texto);
        QFETCH(QString, campo);
        QCOMPARE(CampoOperacao(texto), campo);
    }

    // The odd values put "|", CR and LF into user, client, nozzles, change and result, each of
    // which must end up escaped.
    void LinhaSempreComDezCampos()
    {
        // Whatever a field carries, the line is one line of ten fields.
        TOperacaoRegistrada operacao;
        operacao.Usuario = "ma|ria\n";
        operacao.Cliente = ":1.4\r";
        operacao.Acao = "preço";
        operacao.Bicos = {"0|1", "0\n3"};
        operacao.Mudanca = "01: 6 → 7 | 03: x\r\ny";
        operacao.Resultado = "falhou: Erro\r\n| linha 2";
        operacao.Numero = 7;
        const TConfiguracaoRegional regional = TConfiguracaoRegional::PtBr();
        const QDateTime momento(QDate(2025, 12, 9), QTime(14, 3, 28));
        for (const TTipoLinhaOperacao tipo : {TTipoLinhaOperacao::Pedido, TTipoLinhaOperacao::Resultado}) {
            // MontaLinhaOperacao gives the body and CompletaLinhaOperacao, with an empty first
            // argument, adds the chain field. The checks below apply to that finished line.
            const QString linha = CompletaLinhaOperacao({}, MontaLinhaOperacao(momento, tipo, operacao, regional));
            QCOMPARE(linha.count(" | "), 9);
            // Counting bare '|' as well as " | " proves no field kept an unescaped bar. With ten
            // fields, both counts are exactly 9.
            QCOMPARE(linha.count('|'), 9);
            QVERIFY(!linha.contains('\n') && !linha.contains('\r'));
            QCOMPARE(linha.section(" | ", 0, 4), QString("09/12/2025 14:03:28 | 7 | %1 | ma\\x7cria\\x0a | :1.4\\x0d")
                                                      .arg(tipo == TTipoLinhaOperacao::Pedido ? "pedido" : "resultado"));
        }
    }

    // Only the result type gets LINKOR_RESULTADO, appended last and escaped like a file field. The
    // trailing newline in Mudanca survives as \x0a, not trimmed.
    void CopiaNoJornal()
    {
        // The journal's fields name each part; values escaped as in the file; the request has no
        // result, and only an outcome other than "ok" is a warning.
        TOperacaoRegistrada operacao;
        operacao.Usuario = "maria";
        operacao.Cliente = ":1.42";
        operacao.Acao = "preço";
        operacao.Bicos = {"01", "03"};
        operacao.Mudanca = "01: 6,190 → 6,250\n";
        operacao.Numero = 12;
        const QList<QByteArray> comum{"LINKOR_PEDIDO=12", "LINKOR_USUARIO=maria", "LINKOR_CLIENTE=:1.42",
                                      "LINKOR_ACAO=preço", "LINKOR_BICOS=01, 03", "LINKOR_MUDANCA=01: 6,190 → 6,250\\x0a"};
        // Expected order: MESSAGE, PRIORITY, LINKOR_PEDIDO, LINKOR_TIPO, then the remaining common
        // fields.
        QCOMPARE(CamposJornalOperacao(TTipoLinhaOperacao::Pedido, operacao, "a linha"),
                 (QList<QByteArray>{"MESSAGE=a linha", "PRIORITY=5", comum[0], "LINKOR_TIPO=pedido"} + comum.mid(1)));
        // "ok" followed by more text still gets priority 5. "parcial" and "falhou" get 4, the
        // syslog warning level the journal uses.
        for (const auto& [resultado, prioridade] : {std::pair{"ok (turno 000777)", "PRIORITY=5"},
                                                    std::pair{"parcial: não lidos 03", "PRIORITY=4"},
                                                    std::pair{"falhou: x|y", "PRIORITY=4"}}) {
            operacao.Resultado = resultado;
            QCOMPARE(CamposJornalOperacao(TTipoLinhaOperacao::Resultado, operacao, "outra"),
                     (QList<QByteArray>{"MESSAGE=outra", prioridade, comum[0], "LINKOR_TIPO=resultado"} + comum.mid(1)
                      + QList<QByteArray>{"LINKOR_RESULTADO=" + CampoOperacao(resultado).toUtf8()}));
        }
    }

    // `quebrada` is the 1-based position VerificaCadeia reports, 0 when intact. `semCadeia` counts
    // the older unchained lines at the start.
    void Cadeia_data()
    {
        QTest::addColumn<QStringList>("linhas");
        QTest::addColumn<qsizetype>("quebrada");
        QTest::addColumn<qsizetype>("semCadeia");
        // With four good lines, deleting index 1 leaves the old third line at position 2, where
        // its link no longer matches. Deleting the first leaves a line that does not link to
        // kInicioCadeia, reported as 1.
        const QStringList boas = Encadeadas(4);
        QTest::newRow("íntegro") << boas << qsizetype(0) << qsizetype(0);
        QTest::newRow("vazio") << QStringList() << qsizetype(0) << qsizetype(0);
        QStringList editada = boas;
        editada[1].replace("30 s", "31 s");
        QTest::newRow("um byte alterado") << editada << qsizetype(2) << qsizetype(0);
        QStringList hashAlterado = boas;
        // Flips the final character to '0' or '1', whichever it was not, so the stored value
        // always changes. The break is expected at that line, 4.
        hashAlterado[3][hashAlterado[3].size() - 1] = hashAlterado[3].endsWith('0') ? QChar('1') : QChar('0');
        QTest::newRow("hash da última alterado") << hashAlterado << qsizetype(4) << qsizetype(0);
        QStringList apagada = boas;
        apagada.removeAt(1);
        QTest::newRow("uma apagada") << apagada << qsizetype(2) << qsizetype(0);
        QStringList primeiraApagada = boas;
        primeiraApagada.removeFirst();
        QTest::newRow("a primeira apagada") << primeiraApagada << qsizetype(1) << qsizetype(0);
        QStringList inserida = boas;
        inserida.insert(2, Encadeadas(1, HashDaLinha(boas[1]))[0].replace("5 s", "6 s"));
        QTest::newRow("uma inserida") << inserida << qsizetype(3) << qsizetype(0);
        QStringList antigaInserida = boas;
        // An unchained line after chained ones counts as a break (3), not as an older line.
        antigaInserida.insert(2, kAntigas[0]);
        QTest::newRow("antiga inserida no meio") << antigaInserida << qsizetype(3) << qsizetype(0);
        QStringList trocadas = boas;
        trocadas.swapItemsAt(1, 2);
        QTest::newRow("duas trocadas") << trocadas << qsizetype(2) << qsizetype(0);
        // Older lines are tolerated only before the first chained line, which starts from
        // kInicioCadeia. Editing that first chained line breaks at 3 while still counting the 2
        // older lines.
        QTest::newRow("antigas antes das encadeadas") << kAntigas + boas << qsizetype(0) << qsizetype(2);
        QTest::newRow("só antigas") << kAntigas << qsizetype(0) << qsizetype(2);
        QStringList antigaAlterada = kAntigas + boas;
        antigaAlterada[2].replace("30 s", "3 s");
        QTest::newRow("antigas, a primeira encadeada alterada") << antigaAlterada << qsizetype(3) << qsizetype(2);
    }
    // Linhas and SemCadeia are compared only for intact files. After a break the test does not pin
    // them.
    void Cadeia()
    {
        QFETCH(QStringList, linhas);
        QFETCH(qsizetype, quebrada);
        QFETCH(qsizetype, semCadeia);
        const TVerificacaoCadeia verificacao = VerificaCadeia(linhas);
        QCOMPARE(verificacao.Quebrada, quebrada);
        if (quebrada == 0) {
            QCOMPARE(verificacao.Linhas, linhas.size());
            QCOMPARE(verificacao.SemCadeia, semCadeia);
        }
    }

    // Each writer gets nine-field bodies, and CompletaLinhaOperacao turns each into a chained
    // line.
    void EscritorSegueOArquivo()
    {
        // A file with older lines: the first chained line starts afresh; a new writer (a restart)
        // follows the file's last line; a file that lost its end is followed where it ends now.
        QTemporaryDir pasta;
        const QString caminho = pasta.filePath("LogOperacoes");
        GravaArquivo(caminho, kAntigas);
        {
            TLogArquivo escritor(CompletaLinhaOperacao);
            escritor.Acrescenta(caminho, "09/12/2025 14:03:28 | 1 | pedido | maria | janela | relógio | - | x | -");
            escritor.Acrescenta(caminho, "09/12/2025 14:03:28 | 1 | resultado | maria | janela | relógio | - | x | ok");
        }
        TLogArquivo depois(CompletaLinhaOperacao);
        depois.Acrescenta(caminho, "09/12/2025 14:03:29 | 2 | pedido | maria | janela | relógio | - | x | -");
        QStringList linhas = LeArquivo(caminho);
        QCOMPARE(linhas.size(), 5);
        QCOMPARE(linhas.mid(0, 2), kAntigas);
        QCOMPARE(UltimaLinhaLog(caminho), linhas.last());
        TVerificacaoCadeia verificacao = VerificaCadeia(linhas);
        // No break across the restart shows `depois` linked to the file's last line.
        QCOMPARE(verificacao.Quebrada, 0);
        QCOMPARE(verificacao.SemCadeia, 2);
        // The first chained line after older lines starts from kInicioCadeia. Removing its last 67
        // characters and chaining again must reproduce it, so the chain part adds exactly 67.
        QCOMPARE(linhas[2], EncadeiaLinha(kInicioCadeia, linhas[2].left(linhas[2].size() - 67)));
        // A missing file gives an empty last line rather than an error.
        QCOMPARE(UltimaLinhaLog(pasta.filePath("nenhum")), QString());
    }

    // Exit codes: 0 intact, 1 broken with the 1-based line named, 3 when the file cannot be read,
    // with nothing on standard output.
    void VerificaLogPorLinkorctl_data()
    {
        QTest::addColumn<QStringList>("linhas"); // empty: no file
        QTest::addColumn<bool>("padrao");        // the station folder's file, not named
        QTest::addColumn<int>("saida");
        QTest::addColumn<QString>("texto");
        const QStringList boas = Encadeadas(3);
        QStringList editada = boas;
        editada[2].replace("maria", "marta");
        QStringList apagada = boas;
        apagada.removeAt(1);
        QTest::newRow("íntegro") << boas << false << 0 << "LogOperacoes íntegro: 3 linhas\n";
        QTest::newRow("íntegro, pasta do posto") << boas << true << 0 << "LogOperacoes íntegro: 3 linhas\n";
        QTest::newRow("com antigas") << kAntigas + boas << false << 0
                                     << "LogOperacoes íntegro: 5 linhas (as 2 primeiras de antes do encadeamento, sem "
                                        "verificação)\n";
        QTest::newRow("alterada") << editada << false << 1 << "LogOperacoes não íntegro: linha 3 alterada, inserida ou apagada\n";
        QTest::newRow("apagada") << apagada << false << 1 << "LogOperacoes não íntegro: linha 2 alterada, inserida ou apagada\n";
        // An empty list writes no file, which makes the command fail to read and exit 3.
        QTest::newRow("sem arquivo") << QStringList() << false << 3 << "";
    }
    void VerificaLogPorLinkorctl()
    {
        QFETCH(QStringList, linhas);
        QFETCH(bool, padrao);
        QFETCH(int, saida);
        QFETCH(QString, texto);
        QTemporaryDir pasta;
        const QString caminho = pasta.filePath("LogOperacoes");
        if (!linhas.isEmpty())
            GravaArquivo(caminho, linhas);
        QProcess linkorctl;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        // LINKOR_POSTO points at the temporary folder, so rows without a path argument must find
        // LogOperacoes there.
        ambiente.insert("LINKOR_POSTO", pasta.path());
        linkorctl.setProcessEnvironment(ambiente);
        // linkorctl must sit beside the test binary.
        linkorctl.start(QCoreApplication::applicationDirPath() + "/linkorctl",
                        padrao ? QStringList{"verifica-log"} : QStringList{"verifica-log", caminho});
        // waitForFinished returns false after 30 s, and the test fails instead of hanging.
        QVERIFY(linkorctl.waitForFinished(30000));
        QCOMPARE(linkorctl.exitStatus(), QProcess::NormalExit);
        QCOMPARE(linkorctl.exitCode(), saida);
        QCOMPARE(QString::fromUtf8(linkorctl.readAllStandardOutput()), texto);
        // On exit 3, standard error must start by naming the path it tried.
        if (saida == 3)
            QVERIFY(QString::fromUtf8(linkorctl.readAllStandardError()).startsWith("linkorctl: não foi possível ler " + caminho));
    }
};

// QTEST_GUILESS_MAIN creates the QCoreApplication that applicationDirPath needs. Including the
// .moc file is required because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TesteCadeiaLog)
#include "TesteCadeiaLog.moc"
