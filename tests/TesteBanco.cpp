// Start-up connection: Caminho.ini, the alias fallback, the retry loop; and the demo station.
#include "Banco.h"
#include "Conexao.h"
#include "Erro.h"
#include "Mensagens.h"
#include "Posto.h"
#include "Relogio.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/mount.h>

namespace {
// Fake clock that never sleeps: PastaAtual answers the folder init set, and Dorme only records
// each requested pause and then runs AoDormir, so a test can count pauses and change the world
// between attempts.
class TRelogioFalso : public TRelogio {
public:
    QString Pasta;
    // Mutable because Dorme is const. Two 7-second pauses read as {7000, 7000}, which Retentativa
    // builds as QList<int>(2, 7000).
    mutable QList<int> Dormidas;
    // Runs after the pause is appended, so inside it Dormidas.size() is the number of the pause
    // being taken (1 on the first).
    std::function<void()> AoDormir;
    QString PastaAtual() const override { return Pasta; }
    void Dorme(int milissegundos) const override
    {
        Dormidas << milissegundos;
        if (AoDormir)
            AoDormir();
    }
};

// Scripted operator: every message's type and text are kept in order, and each answer is taken
// from the front of Respostas.
class TRespondedorRoteiro : public TMensagens {
public:
    QList<TResposta> Respostas;
    QStringList Textos;
    QList<TTipoMensagem> Tipos;
    TResposta MostraMensagem(TTipoMensagem tipo, const QString& texto, TBotoes) override
    {
        Tipos << tipo;
        Textos << texto;
        // Once the script runs out the answer is Nao, so a test that scripts nothing gives up at
        // the first question.
        return Respostas.isEmpty() ? TResposta::Nao : Respostas.takeFirst();
    }
};

// The exact retry question, with a \r between its two sentences; tests compare whole lists of
// shown texts against repeats of it.
const QString PerguntaRetentativa = QStringLiteral("Impossível conectar ao banco de dados. \rDeseja tentar novamente?");

// The QFile is closed when it goes out of scope, so the bytes are on disk before AbreBanco reads
// them.
void EscreveArquivo(const QString& caminho, const QByteArray& conteudo)
{
    QFile arquivo(caminho);
    QVERIFY(arquivo.open(QIODevice::WriteOnly));
    arquivo.write(conteudo);
}
} // namespace

// Each test function gets, through init, a fresh temporary folder that stands in as the program's
// folder, a fresh clock and a fresh responder.
class TesteBanco : public QObject {
    Q_OBJECT

private:
    // Held by pointer so init can replace it per test; the old QTemporaryDir removes its folder
    // when destroyed.
    std::unique_ptr<QTemporaryDir> FPasta;
    TRelogioFalso FRelogio;
    TRespondedorRoteiro FRespondedor;

    QString Caminho(const QString& nome) const { return FPasta->filePath(nome); }

    // AbreBanco; the message it raised, empty when it opened the connection.
    QString Abre(TConexao& conexao, const TRegistroFalha& registraFalha = {})
    {
        try {
            // The clock supplies the folder and the pauses, the responder answers the retry
            // question, and registraFalha receives one line per failed attempt (nothing when left
            // empty).
            AbreBanco(conexao, FRelogio, FRespondedor, DefinicaoDbTankora(), registraFalha);
        } catch (const EErro& e) {
            return e.Mensagem();
        }
        return QString();
    }

private slots:
    // Runs before every test row. Reassigning the clock and responder also drops any AoDormir
    // hook, recorded pause or leftover answer from the previous row.
    void init()
    {
        FPasta = std::make_unique<QTemporaryDir>();
        QVERIFY(FPasta->isValid());
        FRelogio = TRelogioFalso();
        FRelogio.Pasta = FPasta->path() + '/';
        FRespondedor = TRespondedorRoteiro();
        // No alias reader unless a test installs one.
        DefineLeituraAlias({});
    }

    // Several tests install alias readers that capture their locals by reference; clearing the
    // reader here keeps none of them alive past its test.
    void cleanup()
    {
        DefineLeituraAlias({});
    }

    // Three spellings of the file name. The upper-case row also leaves out SENHA, to show a
    // missing password stays missing.
    void CaminhoIni_data()
    {
        QTest::addColumn<QString>("arquivo");
        QTest::addColumn<bool>("comSenha");
        QTest::newRow("Caminho.ini") << "Caminho.ini" << true;
        QTest::newRow("CAMINHO.INI sem senha") << "CAMINHO.INI" << false;
        QTest::newRow("caminho.ini") << "caminho.ini" << true;
    }

    // The three values of the file, and nothing of the alias, make the connection.
    void CaminhoIni()
    {
        QFETCH(QString, arquivo);
        QFETCH(bool, comSenha);
        const QString banco = Caminho(QStringLiteral("posto.fdb"));
        CriaBancoPosto(banco, false);
        // CRLF line endings, as the file is written on the station.
        QByteArray ini = "[DATABASEESTOQUE]\r\nCAMINHO=" + banco.toUtf8() + "\r\nUSUARIO=SYSDBA\r\n";
        if (comSenha)
            ini += "SENHA=segredo\r\n";
        EscreveArquivo(Caminho(arquivo), ini);
        bool aliasLido = false;
        // An alias pointing elsewhere; the test requires it is never even consulted when
        // Caminho.ini names a database.
        DefineLeituraAlias([&](const QString&) {
            aliasLido = true;
            return QStringList{QStringLiteral("SERVER NAME=/outro/Tankora.gdb")};
        });

        TConexao conexao;
        QCOMPARE(Abre(conexao), QString());
        QVERIFY(conexao.Conectado());
        QVERIFY(!aliasLido);
        QVERIFY(FRespondedor.Textos.isEmpty());
        QVERIFY(FRelogio.Dormidas.isEmpty());
        // Parametros is the "name=value" list. Filtering case-insensitively catches a second
        // Database entry in any spelling, so exactly one may exist.
        QCOMPARE(conexao.Parametros().filter(QRegularExpression(QStringLiteral("^database="),
                                                                QRegularExpression::CaseInsensitiveOption)),
                 QStringList{QStringLiteral("DataBase=") + banco}); // one line, named as first written
        QCOMPARE(conexao.Parametro(QStringLiteral("User_Name")), QStringLiteral("SYSDBA"));
        QCOMPARE(conexao.Parametro(QStringLiteral("Password")), comSenha ? QStringLiteral("segredo") : QString());
        // Without SENHA there is no password entry at all, not an empty one.
        QCOMPARE(conexao.Parametros().filter(QStringLiteral("password"), Qt::CaseInsensitive).isEmpty(), !comSenha);
    }

    void CaminhoIniSemBanco_data()
    {
        // The unreadable row writes an empty file and then mounts over it.
        QTest::addColumn<QByteArray>("conteudo"); // empty with `ilegivel`
        QTest::addColumn<bool>("ilegivel");
        QTest::addColumn<QString>("defeito");
        QTest::newRow("vazio") << QByteArray() << false << "O arquivo Caminho.ini está vazio.";
        QTest::newRow("só linhas em branco") << QByteArray(" \r\n\r\n") << false << "O arquivo Caminho.ini está vazio.";
        const QString semSecao = QStringLiteral("O arquivo Caminho.ini não tem a seção [DATABASEESTOQUE] com a chave CAMINHO.");
        QTest::newRow("sem a seção") << QByteArray("[OUTRA]\r\nCAMINHO=/dados/posto.fdb\r\n") << false << semSecao;
        QTest::newRow("chaves sem seção") << QByteArray("CAMINHO=/dados/posto.fdb\r\n") << false << semSecao;
        QTest::newRow("sem CAMINHO") << QByteArray("[DATABASEESTOQUE]\r\nUSUARIO=SYSDBA\r\n") << false << semSecao;
        // Only the start is fixed; the reason in parentheses comes from the system.
        QTest::newRow("ilegível") << QByteArray() << true << "O arquivo Caminho.ini não pôde ser lido (";
    }

    // A Caminho.ini that names no database stops the start with a message naming the file (the
    // failure path shows and logs it), and nothing is attached: neither an empty location nor
    // another database, not even one that is there, nor later by a statement.
    void CaminhoIniSemBanco()
    {
        QFETCH(QByteArray, conteudo);
        QFETCH(bool, ilegivel);
        QFETCH(QString, defeito);
        // A regular file every read of which fails, whoever runs the test: this process's memory
        // from address 0, mounted over the file (a link to it is refused before any read).
        EscreveArquivo(Caminho(QStringLiteral("Caminho.ini")), conteudo);
        // Local 8-bit encoding of the path, as the mount calls need.
        const QByteArray ponto = QFile::encodeName(Caminho(QStringLiteral("Caminho.ini")));
        // A bind mount needs root; without it the row fails and reports errno's text instead of
        // passing unread.
        if (ilegivel && ::mount("/proc/self/mem", ponto.constData(), nullptr, MS_BIND, nullptr) != 0)
            QFAIL(qPrintable(QStringLiteral("/proc/self/mem could not be mounted on Caminho.ini (%1): this row needs root")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        // The guard unmounts on every exit from the function, including an early return from a
        // failed check. MNT_DETACH lets the unmount happen even while the file is busy.
        auto desmonta = qScopeGuard([&] {
            if (ilegivel)
                ::umount2(ponto.constData(), MNT_DETACH);
        });
        // A real database under the default name in the current folder. Any fallback to it would
        // connect, which the checks below forbid.
        CriaBancoPosto(Caminho(QStringLiteral("Tankora.gdb")), true);
        QDir::setCurrent(FPasta->path()); // where the old fallback looked
        QStringList linhas;
        TConexao conexao;
        // Failed attempts would be logged through this; none may happen, because the start stops
        // before any attempt.
        const QString erro = Abre(conexao, [&](const QString& linha) { linhas << linha; });
        QVERIFY(!conexao.Conectado());
        QVERIFY(FRespondedor.Textos.isEmpty());
        const QString prefixo = QStringLiteral("Impossível conectar ao banco de dados pelo seguinte motivo: \r");
        QVERIFY2(erro.startsWith(prefixo + defeito), qPrintable(erro));
        QVERIFY(linhas.isEmpty());
        QCOMPARE(conexao.Parametro(QStringLiteral("Database")), QString());
        QCOMPARE(conexao.Parametro(QStringLiteral("User_Name")), QString());
        QCOMPARE(conexao.Parametro(QStringLiteral("Password")), QString());
        // A statement run later must fail and must not attach the connection on its own.
        TConsulta consulta(&conexao);
        consulta.DefineSQL(QStringLiteral("Select SequenciaAbast From ParaPosto"));
        QVERIFY_THROWS_EXCEPTION(EErroBanco, consulta.Abre());
        QVERIFY(!conexao.Conectado());
        // Restores the working folder, since the temporary one is removed after the test.
        QDir::setCurrent(QCoreApplication::applicationDirPath());
    }

    // Rows: no alias falls back to Tankora.gdb with no login; an alias with a server supplies
    // database, user and password; a blank SERVER NAME counts as none and falls back.
    void SemCaminhoIni_data()
    {
        QTest::addColumn<QStringList>("alias");
        QTest::addColumn<QString>("banco");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("senha");
        QTest::newRow("sem alias") << QStringList() << "Tankora.gdb" << "" << "";
        QTest::newRow("alias com servidor")
            << QStringList{"SERVER NAME=servidor:/dados/posto.gdb", "USER NAME=X", "PASSWORD=chave9"}
            << "servidor:/dados/posto.gdb" << "X" << "chave9";
        QTest::newRow("alias sem servidor") << QStringList{"SERVER NAME=  ", "PATH=/dados/tankora"} << "Tankora.gdb"
                                            << "" << "";
    }

    // Without the file: alias or fallback, with the alias's login and none built in; the attempt
    // fails here and the operator gives up at the first question, which stops the start.
    void SemCaminhoIni()
    {
        QFETCH(QStringList, alias);
        QFETCH(QString, banco);
        QFETCH(QString, usuario);
        QFETCH(QString, senha);
        QStringList pedidos;
        // Keeps every alias name asked for, so the test can see that "Tankora" was looked up.
        DefineLeituraAlias([&](const QString& nome) {
            pedidos << nome;
            return alias;
        });
        TConexao conexao;
        const QString erro = Abre(conexao);
        QVERIFY(!conexao.Conectado());
        QVERIFY(pedidos.contains(QStringLiteral("Tankora")));
        QCOMPARE(conexao.Parametro(QStringLiteral("Database")), banco);
        QCOMPARE(conexao.Parametro(QStringLiteral("User_Name")), usuario);
        QCOMPARE(conexao.Parametro(QStringLiteral("Password")), senha);
        // A single question, because the empty script answers Nao to it.
        QCOMPARE(FRespondedor.Textos, QStringList{PerguntaRetentativa});
        // The message names the database and says it was the default because Caminho.ini is
        // absent.
        QVERIFY2(erro.contains(banco + " padrão (não há Caminho.ini) não pôde ser aberto: "), qPrintable(erro));
        // The alias's password must not leak into the message.
        if (!senha.isEmpty())
            QVERIFY(!erro.contains(senha));
    }

    // Expected directory is what precedes the alias name inside the server path, matched
    // regardless of case and surrounding blanks. Rows where it cannot be found expect an empty
    // result.
    void ExtraiCaminhoAlias_data()
    {
        QTest::addColumn<QStringList>("alias");
        QTest::addColumn<QString>("diretorio");
        QTest::newRow("pasta antes do nome") << QStringList{"SERVER NAME=C:\\DADOS\\TANKORA.GDB", "USER NAME=SYSDBA"}
                                             << "C:\\DADOS\\";
        QTest::newRow("minúsculas, brancos") << QStringList{"SERVER NAME= /dados/tankora.gdb"} << "/dados/";
        QTest::newRow("nome só em outra linha") << QStringList{"SERVER NAME=/x/", "PATH=Tankora"} << "/x/";
        QTest::newRow("sem o nome") << QStringList{"SERVER NAME=/x/posto.gdb"} << "";
        QTest::newRow("nome logo no início") << QStringList{"TANKORA=1"} << "";
        QTest::newRow("lista vazia") << QStringList() << "";
    }

    void ExtraiCaminhoAlias()
    {
        QFETCH(QStringList, alias);
        QFETCH(QString, diretorio);
        DefineLeituraAlias([&](const QString&) { return alias; });
        // Pre-filled with junk to prove the output is overwritten, with an empty string too when
        // nothing is found. The leading :: on the next call selects the free function rather than
        // this test of the same name.
        QString extraido = QStringLiteral("lixo");
        ::ExtraiCaminhoAlias(QStringLiteral("Tankora"), 13, extraido);
        QCOMPARE(extraido, diretorio);
    }

    // A failing alias reader stops the start at once: its message becomes the reason, with no
    // pause and no question.
    void FalhaAoLerAlias()
    {
        DefineLeituraAlias([](const QString&) -> QStringList { throw EErro(QStringLiteral("BDE ausente")); });
        TConexao conexao;
        QCOMPARE(Abre(conexao), QStringLiteral("Impossível conectar ao banco de dados pelo seguinte motivo: \rBDE ausente"));
        QVERIFY(!conexao.Conectado());
        QVERIFY(FRelogio.Dormidas.isEmpty());
        QVERIFY(FRespondedor.Textos.isEmpty());
    }

    // Attempts are always one more than pauses. Row "Sim e conecta": attempt fails, pause 1,
    // attempt fails, question answered Sim, pause 2 creates the database, attempt succeeds; so 2
    // pauses and 1 question.
    void Retentativa_data()
    {
        QTest::addColumn<int>("criaNaDormida"); // the database appears during this pause (0: never)
        QTest::addColumn<QList<TResposta>>("respostas");
        QTest::addColumn<int>("dormidas");
        QTest::addColumn<int>("perguntas");
        QTest::newRow("segunda tentativa sem pergunta") << 1 << QList<TResposta>{} << 1 << 0;
        QTest::newRow("Não desiste calado") << 0 << QList<TResposta>{TResposta::Nao} << 1 << 1;
        QTest::newRow("Sim, Não") << 0 << QList<TResposta>{TResposta::Sim, TResposta::Nao} << 2 << 2;
        QTest::newRow("Sim e conecta") << 2 << QList<TResposta>{TResposta::Sim} << 2 << 1;
    }

    void Retentativa()
    {
        QFETCH(int, criaNaDormida);
        QFETCH(QList<TResposta>, respostas);
        QFETCH(int, dormidas);
        QFETCH(int, perguntas);
        const QString banco = Caminho(QStringLiteral("posto.fdb"));
        EscreveArquivo(Caminho(QStringLiteral("Caminho.ini")),
                       "[DATABASEESTOQUE]\nCAMINHO=" + banco.toUtf8() + "\nUSUARIO=SYSDBA\n");
        FRespondedor.Respostas = respostas;
        // Creates the database during the chosen pause; with criaNaDormida 0 the size is never 0
        // inside the hook, so it never appears.
        FRelogio.AoDormir = [&] {
            if (FRelogio.Dormidas.size() == criaNaDormida)
                CriaBancoPosto(banco, false);
        };
        TConexao conexao;
        const QString erro = Abre(conexao);
        QCOMPARE(conexao.Conectado(), criaNaDormida > 0);
        // When the operator gives up, AbreBanco throws, so Abre returns a non-empty message.
        QCOMPARE(erro.isEmpty(), criaNaDormida > 0); // giving up stops the start
        if (!erro.isEmpty())
            QVERIFY2(erro.contains(banco + " indicado em Caminho.ini não pôde ser aberto: "), qPrintable(erro));
        // Every pause between attempts lasts 7000 ms.
        QCOMPARE(FRelogio.Dormidas, QList<int>(dormidas, 7000));
        QCOMPARE(FRespondedor.Textos, QStringList(perguntas, PerguntaRetentativa));
        // The retry question is always shown as an information box.
        QVERIFY(std::all_of(FRespondedor.Tipos.cbegin(), FRespondedor.Tipos.cend(),
                            [](TTipoMensagem t) { return t == TTipoMensagem::Informacao; }));
    }

    // Each failed attempt leaves one line with where the database is and the server's own reason,
    // never the password; the question keeps its text.
    void FalhaDeConexaoVaiAoLogSemSenha()
    {
        // A database that does not exist. Answers Sim then Nao give three failed attempts: one
        // before each question and one after the Sim.
        const QString banco = Caminho(QStringLiteral("nao-existe.fdb"));
        EscreveArquivo(Caminho(QStringLiteral("Caminho.ini")),
                       "[DATABASEESTOQUE]\nCAMINHO=" + banco.toUtf8() + "\nUSUARIO=SYSDBA\nSENHA=segredo123\n");
        FRespondedor.Respostas = {TResposta::Sim, TResposta::Nao};
        QStringList linhas;
        TConexao conexao;
        // Neither the message returned nor any log line may contain the password.
        QVERIFY(!Abre(conexao, [&](const QString& linha) { linhas << linha; }).contains("segredo123"));
        QVERIFY(!conexao.Conectado());
        QCOMPARE(FRespondedor.Textos, QStringList(2, PerguntaRetentativa));
        QCOMPARE(linhas.size(), 3);
        for (const QString& linha : linhas) {
            QVERIFY2(linha.startsWith("Não foi possível conectar ao banco de dados " + banco + " (usuário SYSDBA): "),
                     qPrintable(linha));
            // The server's own reason, which either quotes the file name or carries the system's
            // text.
            QVERIFY2(linha.contains("nao-existe.fdb\"") || linha.contains("No such file"), qPrintable(linha));
            QVERIFY(!linha.contains("segredo123"));
            // Each attempt is logged as a single line.
            QVERIFY(!linha.contains('\n'));
        }
    }

    // Per concentrator code, the nozzle, tank (column Grade) and product the demo database must
    // hold.
    void PostoDemo_data()
    {
        QTest::addColumn<QString>("concentrador");
        QTest::addColumn<QString>("bico");
        QTest::addColumn<QString>("grade");
        QTest::addColumn<QString>("produto");
        QTest::newRow("04") << "004" << "01" << "1/2" << "GASOLINA COMUM";
        QTest::newRow("05") << "005" << "02" << "1/2" << "GASOLINA COMUM";
        QTest::newRow("44") << "068" << "03" << "3" << "ÓLEO DIESEL S-10";
        QTest::newRow("45") << "069" << "04" << "3" << "ÓLEO DIESEL S-10";
        QTest::newRow("84") << "132" << "05" << "4" << "ETANOL HIDRATADO";
        QTest::newRow("C4") << "196" << "07" << "5" << "GASOLINA ADITIVADA";
    }

    void PostoDemo()
    {
        QFETCH(QString, concentrador);
        QFETCH(QString, bico);
        QFETCH(QString, grade);
        QFETCH(QString, produto);
        const QString banco = Caminho(QStringLiteral("demo.fdb"));
        // Created with true, as here, the tables come filled with the station data checked below.
        CriaBancoPosto(banco, true);
        TConexao conexao;
        // Only the database is set; no explicit connect precedes the first query.
        conexao.DefineParametro(QStringLiteral("Database"), banco);
        TConsulta consulta(&conexao);
        consulta.DefineSQL(QStringLiteral(
            "Select b.CodBico, b.Descricao, t.CodTanque As Grade, p.CodProd, p.Descricao As DescricaoProduto "
            "From Bombas b, Tanques t, Produto p "
            "Where b.CodTanque = t.CodTanque And t.CodProd = p.CodProd And b.CodConcentrador = :PConcentrador"));
        consulta.DefineTexto(QStringLiteral("PConcentrador"), concentrador);
        consulta.Abre();
        // Exactly one nozzle per concentrator code.
        QCOMPARE(consulta.QuantidadeLinhas(), 1);
        QCOMPARE(consulta.CampoTexto(QStringLiteral("CodBico")), bico);
        QCOMPARE(consulta.CampoTexto(QStringLiteral("Grade")), grade);
        QCOMPARE(consulta.CampoTexto(QStringLiteral("DescricaoProduto")), produto);

        // The lookups below use other cases than the select list, and the test relies on field
        // names being matched regardless of case.
        consulta.DefineSQL(QStringLiteral("Select UsaConcentrador, PortaConc, AcertaDataConc, visualizastatusbomba, "
                                          "TEMPOLECONCENTRADOR, SequenciaAbast, ImpreDescBico From ParaPosto"));
        consulta.Abre();
        QCOMPARE(consulta.QuantidadeLinhas(), 1);
        QCOMPARE(consulta.CampoTexto(QStringLiteral("usaconcentrador")), QStringLiteral("S"));
        QCOMPARE(consulta.CampoTexto(QStringLiteral("PortaConc")), QStringLiteral("COM1"));
        QCOMPARE(consulta.CampoInteiro(QStringLiteral("Tempoleconcentrador")), 1);

        // Counts open shifts (status N) whose shift and seller both exist; the demo has exactly
        // one.
        consulta.DefineSQL(QStringLiteral(
            "Select Count(*) As Quantos From MvTurno m Left Join TURNOS t On t.CODTURNO = m.CodTurno "
            "Left Join VENDEND v On v.CODVENDEDOR = m.CODVENDEDOR Where m.STATUS = :PSTATUS And t.DESCRICAO Is Not Null "
            "And v.NOME Is Not Null"));
        consulta.DefineTexto(QStringLiteral("PSTATUS"), QStringLiteral("N"));
        consulta.Abre();
        QCOMPARE(consulta.CampoInteiro(QStringLiteral("Quantos")), 1);

        // Exactly one demo nozzle has no concentrator code, either null or empty.
        consulta.DefineSQL(QStringLiteral("Select Count(*) As Quantos From Bombas "
                                          "Where CodConcentrador Is Null Or CodConcentrador = ''"));
        consulta.Abre();
        QCOMPARE(consulta.CampoInteiro(QStringLiteral("Quantos")), 1);

        // Creating over an existing file must throw rather than overwrite it.
        try {
            CriaBancoPosto(banco, true);
            QFAIL("an existing station database was overwritten");
        } catch (const EErro&) {
        }
    }

    // The same concentrator fueling (ID, sequence, date) is stored once.
    void ChaveUnicaDoAbastecimento()
    {
        // Two rows with the same Id, sequence and date but different times. The second insert must
        // hit the unique key, so the time is not part of it.
        const QString banco = Caminho(QStringLiteral("chave.fdb"));
        CriaBancoPosto(banco, false);
        TConexao conexao;
        conexao.DefineParametro(QStringLiteral("Database"), banco);
        TConsulta insere(&conexao);
        insere.DefineSQL(QStringLiteral("Insert Into MvAbast (Data, Hora, CodBico, Id, Sequencia) "
                                        "Values (:PData, :PHora, '01', 17, 1)"));
        insere.DefineData(QStringLiteral("PData"), QDate(2025, 12, 9));
        insere.DefineTexto(QStringLiteral("PHora"), QStringLiteral("10:00:00"));
        QCOMPARE(insere.Executa(), 1);
        // The parameters are set again before the second run.
        insere.DefineData(QStringLiteral("PData"), QDate(2025, 12, 9));
        insere.DefineTexto(QStringLiteral("PHora"), QStringLiteral("10:00:01"));
        try {
            insere.Executa();
            QFAIL("a second row for the same fueling was stored");
        } catch (const EErro& erro) {
            QVERIFY2(erro.Mensagem().contains(QStringLiteral("UNIQUE KEY")), qPrintable(erro.Mensagem()));
        }
    }

    // A statement may outlive the connection it was prepared on: it is left without one, and a
    // new connection (even at the same address) prepares it afresh.
    void ComandoSobreviveAConexao()
    {
        const QString banco = Caminho(QStringLiteral("comando.fdb"));
        CriaBancoPosto(banco, true);
        // The statement is created without a connection and outlives two of them.
        auto consulta = std::make_unique<TConsulta>();
        consulta->DefineSQL(QStringLiteral("Select Count(*) As Quantos From Bombas"));
        for (int vez = 0; vez < 2; ++vez) {
            auto conexao = std::make_unique<TConexao>();
            conexao->DefineParametro(QStringLiteral("Database"), banco);
            consulta->DefineConexao(conexao.get());
            consulta->Abre();
            QVERIFY(consulta->CampoInteiro(QStringLiteral("Quantos")) > 0);
            // Destroying the connection must detach it from the statement, which the next check
            // confirms.
            conexao.reset();
            QCOMPARE(consulta->Conexao(), nullptr);
        }
        // Destroyed after its last connection is gone, so its destructor has no connection to
        // touch.
        consulta.reset();
    }

    // A transaction whose connection died is let go by its guard without a second error.
    void GuardaDeTransacaoComConexaoPerdida()
    {
        const QString banco = Caminho(QStringLiteral("guarda.fdb"));
        CriaBancoPosto(banco, true);
        TConexao conexao;
        conexao.DefineParametro(QStringLiteral("Database"), banco);
        // A second attachment to the same database, used to kill the first.
        TConexao outra;
        outra.DefineParametro(QStringLiteral("Database"), banco);
        {
            TGuardaTransacao guarda(conexao);
            TConsulta atualiza(&conexao);
            atualiza.DefineSQL(QStringLiteral("Update Bombas Set statusbico = 'L'"));
            // Opens work inside the guard's transaction on conexao.
            atualiza.Executa();
            TConsulta derruba(&outra);
            // Firebird's monitoring table: deleting every other attachment severs conexao from the
            // server.
            derruba.DefineSQL(
                QStringLiteral("Delete From MON$ATTACHMENTS Where MON$ATTACHMENT_ID <> Current_Connection"));
            derruba.Executa();
            // Committing over the dead attachment throws; the guard's destructor at the closing
            // brace must then end the transaction without throwing again.
            QVERIFY_THROWS_EXCEPTION(EErro, guarda.Confirma());
        }
        QVERIFY(!conexao.EmTransacao());
    }
};

// Runs the tests under a QCoreApplication; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TesteBanco)
#include "TesteBanco.moc"
