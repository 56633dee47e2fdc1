/*
 * Tests, under QtTest, the INI reader TArquivoIni, the case-blind lookup LocalizaArquivo and the
 * guarded openers AbreArquivoSeguro and LeArquivoSeguro. Each slot builds its files inside its own
 * QTemporaryDir, so nothing outlives it. Slots ending in _data feed rows to the slot of the same
 * name. Planted entries come from PlantaArquivo, with the kinds listed by TiposPlantados. A
 * TGuardaFifo made before each opening must report that nothing waited on a pipe, and each refusal
 * is checked by its message and its TRecusaArquivo kind.
 */
#include "ArquivoSeguro.h"
#include "ArquivosPlantados.h"
#include "Ini.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TesteIni : public QObject {
    Q_OBJECT
private slots:
    void ValoresCrus()
    {
        QTemporaryDir pasta;
        QFile f(pasta.filePath("Caminho.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The content mixes CRLF endings, a comment line, a lower-case key padded with spaces
        // around name and value, and a value holding ';' and ','; the checks below expect keys and
        // sections matched in any case, the value trimmed, and ';' inside a value kept.
        f.write("; comentario\r\n[DataBaseEstoque]\r\n  caminho = 192.168.0.10:C:\\DADOS\\TANKORA.GDB  \r\n"
                "USUARIO=SYSDBA\r\nSENHA=a;b,c\r\n[Posto]\r\nUSA_FID=S\r\n");
        f.close();
        TArquivoIni ini(f.fileName());
        QCOMPARE(ini.LeTexto("DATABASEESTOQUE", "CAMINHO", ""), QString("192.168.0.10:C:\\DADOS\\TANKORA.GDB"));
        QCOMPARE(ini.LeTexto("databaseestoque", "Senha", ""), QString("a;b,c"));
        QCOMPARE(ini.LeTexto("POSTO", "usa_fid", "N"), QString("S"));
        // A missing key yields the default, and so does a file that does not exist at all, with no
        // exception.
        QCOMPARE(ini.LeTexto("POSTO", "FALTA", "N"), QString("N"));
        QCOMPARE(TArquivoIni(pasta.filePath("nao-existe.ini")).LeTexto("POSTO", "USA_FID", "N"), QString("N"));
    }

    void NomeEmQualquerCaixa()
    {
        QTemporaryDir pasta;
        QFile f(pasta.filePath("CAMINHO.INI"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        // Asked in lower case, the lookup returns the path in the spelling on disk; a name with no
        // match gives an empty string rather than an error.
        QCOMPARE(LocalizaArquivo(pasta.path(), "caminho.ini"), f.fileName());
        QVERIFY(LocalizaArquivo(pasta.path(), "outro.ini").isEmpty());
    }

    // The station folder's INI files are found under any letter case, whatever is under the name;
    // two spellings are refused naming each, since nobody can tell which the technician wrote.
    void LocalizaUmaSoGrafia_data()
    {
        QTest::addColumn<QStringList>("entradas"); // "name:kind"
        QTest::addColumn<QString>("achado");       // empty: none, or refused when `recusa`
        QTest::addColumn<bool>("recusa");
        QTest::newRow("só o nome exato") << QStringList{"Caminho.ini:arquivo", "outro.ini:arquivo"} << "Caminho.ini" << false;
        QTest::newRow("só outra caixa") << QStringList{"CAMINHO.INI:arquivo"} << "CAMINHO.INI" << false;
        QTest::newRow("nenhum") << QStringList{"Caminho.ini.bak:arquivo"} << "" << false;
        QTest::newRow("duas grafias") << QStringList{"Caminho.ini:arquivo", "caminho.ini:arquivo"} << "" << true;
        QTest::newRow("três grafias") << QStringList{"Caminho.ini:arquivo", "caminho.ini:arquivo", "CAMINHO.ini:arquivo"}
                                      << "" << true;
        QTest::newRow("grafia plantada como link") << QStringList{"Caminho.ini:arquivo", "caminho.ini:link"} << "" << true;
        QTest::newRow("grafia plantada como fifo") << QStringList{"Caminho.ini:arquivo", "caminho.INI:fifo"} << "" << true;
        // Found, so that opening it refuses it: never passed over for the fallback database.
        QTest::newRow("só uma pasta") << QStringList{"caminho.ini:pasta"} << "caminho.ini" << false;
        QTest::newRow("só um fifo") << QStringList{"Caminho.ini:fifo"} << "Caminho.ini" << false;
        QTest::newRow("só um link pendente") << QStringList{"Caminho.INI:link pendente"} << "Caminho.INI" << false;
    }
    void LocalizaUmaSoGrafia()
    {
        QFETCH(QStringList, entradas);
        QFETCH(QString, achado);
        QFETCH(bool, recusa);
        QTemporaryDir pasta;
        QStringList caminhos;
        for (const QString& entrada : entradas) {
            // section(':', 1) takes everything after the first colon, so a kind such as "link
            // pendente" keeps its space.
            const QString nome = entrada.section(':', 0, 0);
            const QString tipo = entrada.section(':', 1);
            const QString caminho = pasta.filePath(nome);
            if (tipo == "arquivo") {
                QFile f(caminho);
                // Opening for writing creates the empty file; it is closed when f leaves scope at
                // the end of the iteration.
                QVERIFY(f.open(QIODevice::WriteOnly));
            } else {
                QVERIFY(PlantaArquivo(caminho, tipo));
            }
            // Only names equal to caminho.ini ignoring case are collected, so "Caminho.ini.bak" or
            // "outro.ini" never enter the expected message.
            if (nome.compare("caminho.ini", Qt::CaseInsensitive) == 0)
                caminhos << caminho;
        }
        try {
            const QString localizado = LocalizaArquivo(pasta.path(), "Caminho.ini");
            QVERIFY2(!recusa, qPrintable("found " + localizado));
            // An empty achado means nothing found, so a null QString is expected; otherwise the
            // full path in the planted spelling.
            QCOMPARE(localizado, achado.isEmpty() ? QString() : pasta.filePath(achado));
        } catch (const EErro& e) {
            QVERIFY2(recusa, qPrintable(e.Mensagem()));
            // The expected message lists the clashing paths in sorted order, so sorting here
            // matches it whatever order they were created in.
            caminhos.sort();
            QCOMPARE(e.Mensagem(), "Há mais de um arquivo Caminho.ini na pasta do posto (" + caminhos.join(", ")
                                       + "): apague o que não é do técnico e inicie o Linkor novamente.");
        }
    }

    // An INI file is read only from a regular file of root or of this user; anything else planted
    // under its name is refused with the reason, at once (a pipe is never waited on), and what a
    // link points at is never read.
    void IniPlantadoRecusado_data()
    {
        QTest::addColumn<QString>("tipo");
        for (const QString& tipo : TiposPlantados())
            QTest::newRow(qPrintable(tipo)) << tipo;
    }
    void IniPlantadoRecusado()
    {
        QFETCH(QString, tipo);
        QTemporaryDir pasta;
        const QString alvo = pasta.filePath("verdadeiro.ini");
        QFile f(alvo);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[POSTO]\r\nUSA_FID=S\r\n");
        f.close();
        const QString caminho = pasta.filePath("TankoraECF.INI");
        // Where the kind takes a target, it is alvo, whose USA_FID=S would reach the QFAIL if the
        // reader followed it.
        QVERIFY(PlantaArquivo(caminho, tipo, alvo));
        // Made before the reader, so it can tell whether opening the path blocked on a pipe.
        TGuardaFifo guarda(caminho);
        try {
            TArquivoIni ini(caminho);
            QFAIL(qPrintable("read: USA_FID=" + ini.LeTexto("POSTO", "USA_FID", "N")));
        } catch (const EArquivoRecusado& e) {
            QVERIFY2(e.Mensagem().startsWith("O arquivo " + caminho + " " + MotivoPlantado(tipo)), qPrintable(e.Mensagem()));
            // Both link kinds ("link" and "link pendente") map to Link, "outro dono" to Dono, and
            // every other kind to NaoComum.
            QCOMPARE(e.Recusa(), tipo.startsWith("link") ? TRecusaArquivo::Link
                                 : tipo == "outro dono"  ? TRecusaArquivo::Dono
                                                         : TRecusaArquivo::NaoComum);
        }
        QVERIFY2(!guarda.Esperou(), "the reading waited on the pipe");
    }

    // The same opening for appending to a log: nothing is created through a pending link, nothing
    // written into a pipe or a device, and a file of our own is created and written.
    void AnexoSeguro_data()
    {
        QTest::addColumn<QString>("tipo");
        // An empty kind plants nothing: the only row where the opening must create the file and
        // succeed.
        QTest::newRow("nada ainda") << "";
        for (const QString& tipo : TiposPlantados())
            QTest::newRow(qPrintable(tipo)) << tipo;
    }
    void AnexoSeguro()
    {
        QFETCH(QString, tipo);
        QTemporaryDir pasta;
        const QString caminho = pasta.filePath("LogLinkor09122025");
        if (!tipo.isEmpty())
            QVERIFY(PlantaArquivo(caminho, tipo, pasta.filePath("alvo")));
        TGuardaFifo guarda(caminho);
        try {
            // Append with creation, asking for a file owned by this user; 0660 applies only when
            // the file is created here.
            const int descritor = AbreArquivoSeguro(caminho, O_WRONLY | O_APPEND | O_CREAT, TDonoArquivo::ProprioUsuario, 0660);
            QVERIFY(::write(descritor, "x", 1) == 1);
            ::close(descritor);
            QVERIFY2(tipo.isEmpty(), "a planted file was opened");
            // Reading back exactly "x" shows the single write landed in a new file of our own.
            QCOMPARE(LeArquivoSeguro(caminho, TDonoArquivo::ProprioUsuario), QByteArray("x"));
        } catch (const EArquivoRecusado& e) {
            QVERIFY2(!tipo.isEmpty(), qPrintable(e.Mensagem()));
            QVERIFY2(e.Mensagem().startsWith("O arquivo " + caminho + " " + MotivoPlantado(tipo)), qPrintable(e.Mensagem()));
        }
        QVERIFY2(!guarda.Esperou(), "the opening waited on the pipe");
        // A pending link's target must not have been created by following it.
        QVERIFY(!QFile::exists(pasta.filePath("alvo")));
        QVERIFY(!QFile::exists(caminho + ".ainda-nao-existe"));
    }
};

// Builds a main with no GUI application; the moc include follows because the Q_OBJECT class is
// declared in this .cpp.
QTEST_GUILESS_MAIN(TesteIni)
#include "TesteIni.moc"
