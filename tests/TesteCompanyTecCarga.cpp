// Loading the library: a file that does not load, and a library that lacks entries. Runs in its
// own process because a successful load is for good; the failed load must come first.
#include "ClassCompanyTec.h"
#include "Erro.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <functional>

namespace {
QString CaminhoIncompleta()
{
    return QCoreApplication::applicationDirPath() + "/libCompanytecIncompleta.so";
}

// Where the built library's parts lie, read from its ELF headers: the file's layout differs with
// the build type, so the cuts and what each must be said to break are taken from the file itself.
struct TLeiauteElf {
    qint64 Tamanho = 0;
    qint64 FimProgramas = 0; // the end of the program header table
    qint64 FimSecoes = 0;    // the end of the section header table (0: none)
    QList<std::pair<qint64, qint64>> Carregados; // loaded segments: start and end in the file
    qint64 MeioDoCodigo = 0; // the middle of the executable loaded segment
};

TLeiauteElf LeiauteElf(const QString& caminho)
{
    TLeiauteElf l;
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return l;
    const QByteArray bytes = f.readAll();
    l.Tamanho = bytes.size();
    Elf64_Ehdr cabecalho;
    std::memcpy(&cabecalho, bytes.constData(), sizeof cabecalho);
    l.FimProgramas = qint64(cabecalho.e_phoff) + qint64(cabecalho.e_phnum) * cabecalho.e_phentsize;
    if (cabecalho.e_shoff != 0)
        l.FimSecoes = qint64(cabecalho.e_shoff) + qint64(cabecalho.e_shnum) * cabecalho.e_shentsize;
    for (int i = 0; i < cabecalho.e_phnum; ++i) {
        Elf64_Phdr p;
        std::memcpy(&p, bytes.constData() + cabecalho.e_phoff + qint64(i) * cabecalho.e_phentsize, sizeof p);
        if (p.p_type != PT_LOAD)
            continue;
        l.Carregados.append({qint64(p.p_offset), qint64(p.p_offset + p.p_filesz)});
        if ((p.p_flags & PF_X) && p.p_filesz > 0)
            l.MeioDoCodigo = qint64(p.p_offset + p.p_filesz / 2);
    }
    return l;
}

// What a copy cut to `mantido` bytes has wrong, by the layout: the first part it lacks.
QString DefeitoDoCorte(const TLeiauteElf& l, qint64 mantido)
{
    if (mantido == 0)
        return QStringLiteral("não é uma biblioteca (0 bytes, sem o cabeçalho ELF)");
    if (mantido < qint64(sizeof(Elf64_Ehdr)))
        return QStringLiteral("o cabeçalho está incompleto");
    if (mantido < l.FimProgramas)
        return QStringLiteral("a tabela de segmentos está fora do arquivo");
    for (const auto& [inicio, fim] : l.Carregados)
        if (fim > mantido)
            return QStringLiteral("um segmento carregado termina além do fim do arquivo");
    if (l.FimSecoes > mantido)
        return QStringLiteral("a tabela de seções está fora do arquivo");
    return {};
}

QString MensagemDaOperacao(const std::function<void()>& operacao)
{
    try {
        operacao();
    } catch (const EErro& erro) {
        return erro.Mensagem();
    }
    return QStringLiteral("(nenhum erro)");
}
} // namespace

class TesteCompanyTecCarga : public QObject {
    Q_OBJECT
private slots:
    void ArquivoQueNaoCarrega()
    {
        TCompanyTec::DefineArquivoBiblioteca(QCoreApplication::applicationDirPath() + "/naoexiste/libCompanytec.so");
        TCompanyTec driver;
        QCOMPARE(MensagemDaOperacao([&] { driver.PCarregaDllConcentrador(); }),
                 QString("Não foi possível carregar a biblioteca COMPANYTEC.DLL !\r"
                         "O concentrador pode não funcionar corretamente."));
        // The close that follows a failed start-up.
        driver.FinalizaSerial(TUltimoEntregue::Confirma);
        QCOMPARE(MensagemDaOperacao([&] { driver.GetLeStatus(); }),
                 QString("A biblioteca do concentrador não tem a função LeStatus."));
    }

    // A damaged library file (a copy cut short, a download that stopped) is said, with the file and
    // what is wrong; the loader is never handed it, where it would die of SIGBUS.
    void BibliotecaTruncadaEMensagem_data()
    {
        QTest::addColumn<qint64>("tamanho"); // bytes kept; -1: all but one, -2: half, -3: up to the code's middle
        QTest::addColumn<QString>("defeito"); // empty: what the layout says of the cut
        QTest::newRow("vazia") << qint64(0) << "não é uma biblioteca (0 bytes, sem o cabeçalho ELF)";
        QTest::newRow("so o inicio do cabecalho") << qint64(40) << "o cabeçalho está incompleto";
        // Inside the code the loader maps: the load itself would fault.
        QTest::newRow("cortada no codigo") << qint64(-3) << "um segmento carregado termina além do fim do arquivo";
        // Where half falls depends on the build (a loaded segment, or the debugging sections).
        QTest::newRow("metade") << qint64(-2) << QString();
        QTest::newRow("falta um byte") << qint64(-1) << QString();
    }
    void BibliotecaTruncadaEMensagem()
    {
        QFETCH(qint64, tamanho);
        QFETCH(QString, defeito);
        const TLeiauteElf leiaute = LeiauteElf(CaminhoIncompleta());
        QVERIFY(leiaute.Tamanho > 0);
        QVERIFY(!leiaute.Carregados.isEmpty());
        QVERIFY(leiaute.MeioDoCodigo > 0);
        QTemporaryDir pasta;
        const QString copia = pasta.filePath("libCompanytec.so");
        QVERIFY(QFile::copy(CaminhoIncompleta(), copia));
        QFile arquivo(copia);
        const qint64 inteiro = arquivo.size();
        QCOMPARE(inteiro, leiaute.Tamanho);
        const qint64 mantido = tamanho == -3 ? leiaute.MeioDoCodigo
            : tamanho == -2                  ? inteiro / 2
            : tamanho == -1                  ? inteiro - 1
                                             : tamanho;
        // The layout agrees with the rows that name their defect, and every cut has one.
        const QString pelaEstrutura = DefeitoDoCorte(leiaute, mantido);
        QVERIFY2(!pelaEstrutura.isEmpty(), qPrintable(QString("corte em %1 de %2 bytes").arg(mantido).arg(inteiro)));
        if (defeito.isEmpty())
            defeito = pelaEstrutura;
        QCOMPARE(pelaEstrutura, defeito);
        QVERIFY(arquivo.resize(mantido));
        TCompanyTec::DefineArquivoBiblioteca(copia);
        TCompanyTec driver;
        const QString mensagem = MensagemDaOperacao([&] { driver.PCarregaDllConcentrador(); });
        const QString inicio = "Não foi possível carregar a biblioteca COMPANYTEC.DLL !\r"
                               "O concentrador pode não funcionar corretamente.\rO arquivo " + copia + " ";
        QVERIFY2(mensagem.startsWith(inicio) && mensagem.endsWith(defeito + "."), qPrintable(mensagem));
        if (tamanho != 0)
            QVERIFY2(mensagem.contains(QString("está incompleto ou danificado (%1 bytes)").arg(mantido)),
                     qPrintable(mensagem));
    }

    void EntradaAusente_data()
    {
        QTest::addColumn<QString>("operacao");
        QTest::addColumn<QString>("entrada");
        QTest::newRow("GetLeStatus") << "GetLeStatus" << "LeStatus";
        QTest::newRow("FLeRegistro") << "FLeRegistro" << "LeRegistro";
        QTest::newRow("FBloqueiaBico") << "FBloqueiaBico" << "BloqueiaBico";
        QTest::newRow("FinalizaSerial") << "FinalizaSerial" << "FechaSerial";
    }
    void EntradaAusente()
    {
        QFETCH(QString, operacao);
        QFETCH(QString, entrada);
        TCompanyTec::DefineArquivoBiblioteca(CaminhoIncompleta());
        TCompanyTec driver;
        driver.PCarregaDllConcentrador();
        void* biblioteca = dlopen(QFile::encodeName(CaminhoIncompleta()).constData(), RTLD_NOW | RTLD_NOLOAD);
        QVERIFY(biblioteca);
        reinterpret_cast<std::int32_t (*)()>(dlsym(biblioteca, "TesteLimpa"))();

        const QMap<QString, std::function<void()>> operacoes{
            {"GetLeStatus", [&] { driver.GetLeStatus(); }},
            {"FLeRegistro", [&] { driver.FLeRegistro(1); }},
            {"FBloqueiaBico", [&] { driver.FBloqueiaBico("068"); }},
            {"FinalizaSerial", [&] { driver.FinalizaSerial(TUltimoEntregue::Confirma); }},
        };
        QCOMPARE(MensagemDaOperacao(operacoes.value(operacao)),
                 "A biblioteca do concentrador não tem a função " + entrada + ".");
        // Without the optional close that keeps the last fueling, a close that must keep it calls
        // nothing (the vendor's close would acknowledge it).
        driver.FinalizaSerial(TUltimoEntregue::Retem);
        // The entries that are there still work.
        driver.AcertaDataHora();
        char chamadas[256];
        reinterpret_cast<std::int32_t (*)(char*, std::int32_t)>(dlsym(biblioteca, "TesteChamadas"))(chamadas,
                                                                                                  sizeof chamadas);
        QCOMPARE(QString::fromLatin1(chamadas), QString("SetClock AUTO\n"));
    }
};

QTEST_GUILESS_MAIN(TesteCompanyTecCarga)
#include "TesteCompanyTecCarga.moc"
