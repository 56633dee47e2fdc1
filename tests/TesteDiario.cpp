/*
 * Checks the SQLite-backed journal TDiario with Qt Test: appends that survive a killed process,
 * repeated deliveries, impossible values held with a reason, state changes and counts, re-sending,
 * pruning, damaged files set aside, write failures, planted links and two handles on one file.
 * Small helpers in the anonymous namespace append entries from the shared fixture and read or
 * write raw file bytes. Every slot builds its journal in its own QTemporaryDir, so no test sees
 * another's entries. Data-driven tests pair a _data slot, which adds the rows, with a slot that
 * QFETCHes each row. The disk and permission rows of FalhaDeGravacao need root to mount and change
 * owners.
 */
#include "DiarioTeste.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Registers TEstadoEntrada with the meta-type system so it can be a QTest column type and a QFETCH
// target in the _data tables below.
Q_DECLARE_METATYPE(TEstadoEntrada)

namespace {

using namespace DiarioTeste;

// Appends entry id with the fixture's layout and origin, at kAgora unless a time is given. The
// tests rely on the same id giving the same raw bytes, so calling this twice with one id is how a
// repeated delivery is produced.
TEntradaDiario Acrescenta(TDiario& d, int id, const QDateTime& quando = kAgora)
{
    return d.Acrescenta(Bruto(id), kLayoutFid, Campos(id), kOrigemLeitura, quando);
}

// Keeps the journal numbers in list order, so a comparison checks both which entries came back and
// their order.
QList<qint64> Numeros(const QList<TEntradaDiario>& entradas)
{
    QList<qint64> n;
    for (const TEntradaDiario& e : entradas)
        n.append(e.Numero);
    return n;
}

// A failing QVERIFY or QCOMPARE here records the failure but only returns from this helper; the
// calling test keeps running.
void Grava(const QString& caminho, const QByteArray& conteudo)
{
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(conteudo), conteudo.size());
}

// Gives an empty array when the file cannot be opened, so comparing a missing file fails instead
// of crashing.
QByteArray Le(const QString& caminho)
{
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// QTest runs each private slot as a test; the ones ending in _data only supply rows for the slot
// of the same name.
class TesteDiario : public QObject {
    Q_OBJECT

private slots:
    // Every field comes back as written, numbers follow the order read, and an entry is in the
    // file when Acrescenta returns: a process killed right after (no close) leaves all of them.
    void AcrescentaDuravelEOrdenado()
    {
        QTemporaryDir pasta;
        // The folder is passed with a trailing slash; the comparison pins the result to
        // Diario.sqlite inside it.
        const QString caminho = TDiario::ArquivoDoPosto(pasta.path() + '/');
        QCOMPARE(caminho, pasta.filePath("Diario.sqlite"));
        // Writes happen in a child process that dies by SIGKILL, so no destructor, close or
        // checkpoint runs; only what each Acrescenta committed can be on disk.
        const pid_t filho = ::fork();
        QVERIFY(filho >= 0);
        // The child's _exit is reached only if raising the signal failed, and it still keeps the
        // child out of the parent's test code.
        if (filho == 0) {
            TDiario d(caminho);
            for (int id = 1; id <= 3; ++id)
                Acrescenta(d, id, kAgora.addSecs(id));
            ::raise(SIGKILL);
            ::_exit(0);
        }
        int estado = 0;
        QCOMPARE(::waitpid(filho, &estado, 0), filho);
        // WIFSIGNALED proves the child died from the signal rather than exiting normally.
        QVERIFY(WIFSIGNALED(estado));

        TDiario d(caminho);
        // An empty Afastado means the file opened as a readable journal and nothing was set aside.
        QVERIFY(d.Afastado().isEmpty());
        const QList<TEntradaDiario> lidas = d.Aguardando(10);
        QCOMPARE(lidas.size(), 3);
        QCOMPARE(Numeros(lidas), QList<qint64>({1, 2, 3}));
        // lidas[1] is the entry for id 2, read at kAgora plus two seconds.
        const TEntradaDiario& e = lidas[1];
        QCOMPARE(e.LidoEm, kAgora.addSecs(2));
        QCOMPARE(e.Layout, kLayoutFid);
        QCOMPARE(e.Origem, kOrigemLeitura);
        QCOMPARE(e.Bruto, Bruto(2));
        QCOMPARE(e.Campos.Id, 2);
        QCOMPARE(e.Campos.Bico, "04");
        QCOMPARE(e.Campos.Data, "11/12/26");
        QCOMPARE(e.Campos.Hora, "08:14:59");
        QCOMPARE(e.Campos.Litragem, 25.437);
        QCOMPARE(e.Campos.ValorTotal, qint64(1500500));
        QCOMPARE(e.Campos.PrecoUnit, qint64(58990));
        QCOMPARE(e.Campos.EncerranteFinal, 123456.789);
        QCOMPARE(e.Campos.CodFid, "00A1B2C3");
        QCOMPARE(e.Estado, TEstadoEntrada::Aguardando);
        // The argument caps how many waiting entries come back: three wait, two are returned.
        QCOMPARE(d.Aguardando(2).size(), 2);
        // A number is never reused, even after the last entry is pruned.
        d.MarcaGravado(3, 7, QDate(2026, 12, 11), "004", "08:15:03", kAgora);
        // Only entry 3 is stored, and the cutoff a day after its time removes it, so Poda reports
        // 1; numbers 1 and 2 remain, yet the next append gets 4, not 3.
        QCOMPARE(d.Poda(kAgora.addDays(1)), 1);
        QCOMPARE(Acrescenta(d, 4).Numero, qint64(4));
    }

    // The same bytes again (the library delivering after a crash) make a repeated entry that is
    // never forwarded; other bytes, or the same bytes past the keeping time, are a new fueling.
    void Repetido_data()
    {
        // idSegundo chooses the second delivery's bytes and diasDepois how many days after kAgora
        // it arrives.
        QTest::addColumn<int>("idSegundo");
        QTest::addColumn<int>("diasDepois");
        QTest::addColumn<TEstadoEntrada>("estadoPrimeiro");
        QTest::addColumn<TEstadoEntrada>("esperado");
        QTest::newRow("mesmos bytes") << 1 << 0 << TEstadoEntrada::Aguardando << TEstadoEntrada::Repetido;
        // A stored first entry still matches three days later, so matching does not depend on the
        // first entry's state.
        QTest::newRow("mesmos bytes de um gravado") << 1 << 3 << TEstadoEntrada::Gravado << TEstadoEntrada::Repetido;
        QTest::newRow("mesmos bytes de um retido") << 1 << 0 << TEstadoEntrada::Retido << TEstadoEntrada::Repetido;
        QTest::newRow("outros bytes") << 2 << 0 << TEstadoEntrada::Aguardando << TEstadoEntrada::Aguardando;
        // One day past kDiasGuardados, the same bytes no longer match and the second delivery
        // waits as a new fueling.
        QTest::newRow("depois do prazo") << 1 << TDiario::kDiasGuardados + 1 << TEstadoEntrada::Gravado
                                         << TEstadoEntrada::Aguardando;
    }
    void Repetido()
    {
        QFETCH(int, idSegundo);
        QFETCH(int, diasDepois);
        QFETCH(TEstadoEntrada, estadoPrimeiro);
        QFETCH(TEstadoEntrada, esperado);
        QTemporaryDir pasta;
        TDiario d(pasta.filePath("Diario.sqlite"));
        // With entry 9 first, the first delivery of id 1 is number 2, so RepeteDe has to name the
        // real match and not simply number 1.
        Acrescenta(d, 9); // another fueling between them
        const TEntradaDiario primeiro = Acrescenta(d, 1);
        if (estadoPrimeiro == TEstadoEntrada::Gravado)
            d.MarcaGravado(primeiro.Numero, 1, QDate(2026, 12, 11), "004", "08:14:59", kAgora);
        else if (estadoPrimeiro == TEstadoEntrada::Retido)
            d.MarcaRetido(primeiro.Numero, "recusado", kAgora);
        const TEntradaDiario segundo = Acrescenta(d, idSegundo, kAgora.addDays(diasDepois));
        QCOMPARE(segundo.Estado, esperado);
        // RepeteDe is 0 for an entry that repeats nothing.
        QCOMPARE(segundo.RepeteDe, esperado == TEstadoEntrada::Repetido ? primeiro.Numero : 0);
        // Reading the entry back by number checks that state and RepeteDe were stored in the file,
        // not only returned by Acrescenta.
        const std::optional<TEntradaDiario> lido = d.Entrada(segundo.Numero);
        QVERIFY(lido);
        QCOMPARE(lido->Estado, esperado);
        QCOMPARE(lido->RepeteDe, segundo.RepeteDe);
        // A repeated entry must be absent from the waiting list, and a new fueling present.
        QCOMPARE(Numeros(d.Aguardando(10)).contains(segundo.Numero), esperado == TEstadoEntrada::Aguardando);
        // A third delivery points at the first as well, not at the repeated one.
        if (esperado == TEstadoEntrada::Repetido)
            QCOMPARE(Acrescenta(d, 1, kAgora.addDays(diasDepois)).RepeteDe, primeiro.Numero);
    }

    // Fields no sale has are held at the door, with the reason, their values kept as read: a NaN
    // is read back as NaN, never as 0. Zero is no reason here (the engine discards it).
    void ValoresImpossiveisRetidos_data()
    {
        QTest::addColumn<double>("litros");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("encerrante");
        QTest::addColumn<QString>("motivo"); // empty: it waits
        QTest::newRow("normal") << 25.437 << qint64(1500500) << 123456.789 << QString();
        // All zeros pass this check and wait; they are left to the engine.
        QTest::newRow("zeros") << 0.0 << qint64(0) << 0.0 << QString();
        QTest::newRow("litros NaN") << std::nan("") << qint64(1500500) << 123456.789 << "litragem não é um número";
        // A negated NaN is still reported as not a number.
        QTest::newRow("encerrante NaN") << 25.437 << qint64(1500500) << -std::nan("") << "encerrante não é um número";
        // HUGE_VAL is positive infinity, which the reason spells as INF.
        QTest::newRow("litros infinitos") << HUGE_VAL << qint64(1500500) << 123456.789 << "litragem INF (infinito)";
        // Half a litre over the 100000 limit is already held, so the limit itself is the largest
        // value accepted.
        QTest::newRow("litros demais") << 100000.5 << qint64(1500500) << 123456.789
                                       << "litragem 100000.5 (acima de 100000)";
        QTest::newRow("encerrante demais") << 25.437 << qint64(1500500) << 2e11
                                           << "encerrante 2E+11 (acima de 100000000000)";
        // Both faults go into one reason, litres first and then total, joined by a semicolon; the
        // total -1500500 is shown as -150.05.
        QTest::newRow("valor negativo e litros negativos")
            << -1.0 << qint64(-1500500) << 123456.789 << "litragem -1 (negativo); valor total -150.05 (negativo)";
    }
    void ValoresImpossiveisRetidos()
    {
        QFETCH(double, litros);
        QFETCH(qint64, total);
        QFETCH(double, encerrante);
        QFETCH(QString, motivo);
        QTemporaryDir pasta;
        TDiario d(pasta.filePath("Diario.sqlite"));
        TCamposDiario campos = Campos(1);
        campos.Litragem = litros;
        campos.ValorTotal = total;
        campos.EncerranteFinal = encerrante;
        const TEntradaDiario e = d.Acrescenta(Bruto(1), kLayoutFid, campos, kOrigemLeitura, kAgora);
        // The stored reason wraps motivo in a fixed prefix and a final period; entries that wait
        // have no reason at all.
        const QString esperado =
            motivo.isEmpty() ? QString() : "Abastecimento com valores que nenhuma venda tem, retido sem gravar: " + motivo + ".";
        // Checks both the entry Acrescenta returned and the one read back, so the held state,
        // reason and raw values survive the round trip.
        for (const TEntradaDiario& lida : {e, *d.Entrada(e.Numero)}) {
            QCOMPARE(lida.Estado, motivo.isEmpty() ? TEstadoEntrada::Aguardando : TEstadoEntrada::Retido);
            QCOMPARE(lida.Motivo, esperado);
            QCOMPARE(lida.MotivoEm, motivo.isEmpty() ? QDateTime() : kAgora);
            // NaN never equals itself, so NaN-ness is compared first and only non-NaN values are
            // compared directly.
            QCOMPARE(std::isnan(lida.Campos.Litragem), std::isnan(litros));
            QCOMPARE(std::isnan(lida.Campos.EncerranteFinal), std::isnan(encerrante));
            if (!std::isnan(litros))
                QCOMPARE(lida.Campos.Litragem, litros);
            if (!std::isnan(encerrante))
                QCOMPARE(lida.Campos.EncerranteFinal, encerrante);
            QCOMPARE(lida.Campos.ValorTotal, total);
        }
        QCOMPARE(d.ContaRetidos(), qint64(motivo.isEmpty() ? 0 : 1));
    }

    // Each change is committed at once, seen in counts and listings, and a held entry's log line
    // is asked for only when it is newly held or its reason changed.
    void EstadosEContagens()
    {
        QTemporaryDir pasta;
        TDiario d(pasta.filePath("Diario.sqlite"));
        // Ids 1 to 3 are read the day before kAgora and 4 to 6 on kAgora, one second apart, and
        // get numbers 1 to 6.
        for (int id = 1; id <= 6; ++id)
            Acrescenta(d, id, kAgora.addDays(id <= 3 ? -1 : 0).addSecs(id));
        QCOMPARE(d.ContaAguardando(), qint64(6));
        QCOMPARE(d.ContaRetidos(), qint64(0));

        d.MarcaGravado(1, 41, QDate(2026, 12, 10), "004", "08:15:01", kAgora);
        // A repeated reason returns MesmoMotivo and a changed one Nova again; each of the three
        // calls counts as a try, so entry 2 ends with Tentativas 3.
        QCOMPARE(d.MarcaRetido(2, "Bico 04 não cadastrado", kAgora), TDiario::TRetencao::Nova);
        QCOMPARE(d.MarcaRetido(2, "Bico 04 não cadastrado", kAgora.addSecs(300)), TDiario::TRetencao::MesmoMotivo);
        QCOMPARE(d.MarcaRetido(2, "violação de chave", kAgora.addSecs(600)), TDiario::TRetencao::Nova);
        d.MarcaDescartado(3, "Litragem zero", QString(), kAgora);
        // RegistraTentativa counts a failed try but leaves the entry waiting: entry 4 ends with
        // two tries.
        d.RegistraTentativa(4, "Conexão perdida", kAgora);
        d.RegistraTentativa(4, "Conexão perdida", kAgora.addSecs(5));
        d.MarcaGravado(5, 42, QDate(2026, 12, 11), "001", "08:15:05", kAgora);
        // Entry 5 is stored and then marked missing, which lists it under Sumidos and keeps it out
        // of GravadosDesde.
        d.MarcaSumido(5, kAgora.addSecs(60));

        // Of the six entries only 4 and 6 are still waiting; 2 is the only one held.
        QCOMPARE(d.ContaAguardando(), qint64(2));
        QCOMPARE(d.ContaRetidos(), qint64(1));
        QCOMPARE(Numeros(d.Aguardando(10)), QList<qint64>({4, 6}));
        QCOMPARE(Numeros(d.Retidos(10)), QList<qint64>({2}));
        QCOMPARE(Numeros(d.Lista(TFiltroDiario::Todos)), QList<qint64>({1, 2, 3, 4, 5, 6}));
        QCOMPARE(Numeros(d.Lista(TFiltroDiario::Aguardando)), QList<qint64>({4, 6}));
        QCOMPARE(Numeros(d.Lista(TFiltroDiario::Retidos)), QList<qint64>({2}));
        QCOMPARE(Numeros(d.Lista(TFiltroDiario::Descartados)), QList<qint64>({3}));
        QCOMPARE(Numeros(d.Lista(TFiltroDiario::Sumidos)), QList<qint64>({5}));
        // The date filter goes by the day an entry was read, so the day before kAgora yields 1 to
        // 3.
        QCOMPARE(Numeros(d.Lista(TFiltroDiario::Todos, kAgora.date().addDays(-1))), QList<qint64>({1, 2, 3}));
        // Entry 2 was read the day before, so filtering held entries by kAgora's day yields none
        // even though it was held on that day.
        QCOMPARE(Numeros(d.Lista(TFiltroDiario::Retidos, kAgora.date())), QList<qint64>());
        // Entry 1 is the only stored entry that is not missing; with kAgora as the bound the list
        // is empty.
        QCOMPARE(Numeros(d.GravadosDesde(kAgora.addDays(-7))), QList<qint64>({1}));
        QCOMPARE(Numeros(d.GravadosDesde(kAgora)), QList<qint64>());

        const TEntradaDiario gravado = *d.Entrada(1);
        QCOMPARE(gravado.Estado, TEstadoEntrada::Gravado);
        QCOMPARE(gravado.Sequencia, qint64(41));
        QCOMPARE(gravado.DataGravada, QDate(2026, 12, 10));
        QCOMPARE(gravado.CodBico, "004");
        QCOMPARE(gravado.HoraGravada, "08:15:01");
        QCOMPARE(gravado.GravadoEm, kAgora);
        const TEntradaDiario retido = *d.Entrada(2);
        QCOMPARE(retido.Motivo, "violação de chave");
        QCOMPARE(retido.MotivoEm, kAgora.addSecs(600));
        QCOMPARE(retido.Tentativas, 3);
        QCOMPARE(d.Entrada(3)->Motivo, "Litragem zero");
        QCOMPARE(d.Entrada(4)->Tentativas, 2);
        QCOMPARE(d.Entrada(4)->Estado, TEstadoEntrada::Aguardando);
        QVERIFY(d.Entrada(5)->Sumido);
        QVERIFY(!d.Entrada(99));

        // A technician's discard: only what waits, is held or went missing, recorded with who.
        QVERIFY(!d.Descarta(1, "engano", "joao", kAgora));
        QVERIFY(!d.Descarta(3, "engano", "joao", kAgora));
        QVERIFY(!d.Descarta(99, "engano", "joao", kAgora));
        // The technician's reason replaces the held reason, and the discard time becomes MotivoEm.
        QVERIFY(d.Descarta(2, "lançado à mão no sistema", "joao", kAgora.addSecs(900)));
        const TEntradaDiario descartado = *d.Entrada(2);
        QCOMPARE(descartado.Estado, TEstadoEntrada::Descartado);
        QCOMPARE(descartado.Motivo, "lançado à mão no sistema");
        QCOMPARE(descartado.Responsavel, "joao");
        QCOMPARE(descartado.MotivoEm, kAgora.addSecs(900));
        // A missing entry may be discarded, after which no entry is left under Sumidos.
        QVERIFY(d.Descarta(5, "apagado de propósito", "joao", kAgora));
        QCOMPARE(d.Lista(TFiltroDiario::Sumidos).size(), 0);
    }

    // Only held (or, one at a time, missing) entries go back to waiting, with who asked and the
    // technician's choice of a new sequence number.
    void Reenvia_data()
    {
        QTest::addColumn<qint64>("numero"); // 0: all
        QTest::addColumn<bool>("novaSequencia");
        QTest::addColumn<int>("esperado");
        QTest::addColumn<QList<qint64>>("aguardando");
        // 1 waiting, 2 and 3 held, 4 stored, 5 stored and missing, 6 discarded, 7 repeated.
        QTest::newRow("todos") << qint64(0) << false << 2 << QList<qint64>({1, 2, 3});
        QTest::newRow("todos nova sequência") << qint64(0) << true << 2 << QList<qint64>({1, 2, 3});
        QTest::newRow("um retido") << qint64(3) << true << 1 << QList<qint64>({1, 3});
        // A single missing entry can be named on its own and goes back to waiting.
        QTest::newRow("um sumido") << qint64(5) << false << 1 << QList<qint64>({1, 5});
        // Waiting, stored, discarded, repeated or unknown entries are refused with a count of 0
        // and nothing moves.
        QTest::newRow("aguardando") << qint64(1) << false << 0 << QList<qint64>({1});
        QTest::newRow("gravado") << qint64(4) << false << 0 << QList<qint64>({1});
        QTest::newRow("descartado") << qint64(6) << false << 0 << QList<qint64>({1});
        QTest::newRow("repetido") << qint64(7) << false << 0 << QList<qint64>({1});
        QTest::newRow("inexistente") << qint64(70) << false << 0 << QList<qint64>({1});
    }
    void Reenvia()
    {
        QFETCH(qint64, numero);
        QFETCH(bool, novaSequencia);
        QFETCH(int, esperado);
        QFETCH(QList<qint64>, aguardando);
        QTemporaryDir pasta;
        TDiario d(pasta.filePath("Diario.sqlite"));
        // Numbers 1 to 6 for ids 1 to 6; the second id 6 becomes number 7, a repeat of 6 while 6
        // still waits, before 6 is discarded.
        for (int id = 1; id <= 6; ++id)
            Acrescenta(d, id);
        Acrescenta(d, 6);
        d.MarcaRetido(2, "Bico 04 não cadastrado", kAgora);
        d.MarcaRetido(3, "violação de chave", kAgora);
        d.MarcaGravado(4, 10, QDate(2026, 12, 11), "004", "08:15:00", kAgora);
        d.MarcaGravado(5, 11, QDate(2026, 12, 11), "004", "08:15:01", kAgora);
        d.MarcaSumido(5, kAgora);
        d.MarcaDescartado(6, "Litragem zero", QString(), kAgora);

        // Row number 0 becomes nullopt, which asks Reenvia for every held entry.
        const std::optional<qint64> qual = numero ? std::optional<qint64>(numero) : std::nullopt;
        QCOMPARE(d.Reenvia(qual, novaSequencia, "maria", kAgora.addSecs(60)), esperado);
        QCOMPARE(Numeros(d.Aguardando(10)), aguardando);
        for (const TEntradaDiario& e : d.Aguardando(10)) {
            // Entry 1 was waiting all along, so Reenvia must not stamp who asked or the sequence
            // choice on it.
            if (e.Numero == 1) {
                QVERIFY(!e.NovaSequencia);
                QVERIFY(e.Responsavel.isEmpty());
                continue;
            }
            QCOMPARE(e.NovaSequencia, novaSequencia);
            QCOMPARE(e.Responsavel, "maria");
            QVERIFY(!e.Sumido);
            QCOMPARE(e.Sequencia, qint64(0)); // a missing entry's old key says nothing now
            // The old stored date is cleared too, not only the old sequence number.
            QVERIFY(!e.DataGravada.isValid());
        }
        // What did not move kept its state.
        QCOMPARE(d.Entrada(4)->Estado, TEstadoEntrada::Gravado);
        QCOMPARE(d.Entrada(6)->Estado, TEstadoEntrada::Descartado);
        QCOMPARE(d.Entrada(7)->Estado, TEstadoEntrada::Repetido);
        if (numero == 0)
            QVERIFY(d.Entrada(5)->Sumido); // missing ones go back only one at a time
    }

    // Pruning takes only stored (not missing) and repeated entries past the date: nothing that
    // is not in MvAbast is ever deleted.
    void PodaGuardaONaoGravado()
    {
        QTemporaryDir pasta;
        TDiario d(pasta.filePath("Diario.sqlite"));
        // One day older than the keeping window, so every entry appended at this time is old
        // enough to prune.
        const QDateTime antigo = kAgora.addDays(-TDiario::kDiasGuardados - 1);
        for (int id = 1; id <= 6; ++id)
            Acrescenta(d, id, antigo);
        Acrescenta(d, 1, antigo); // 7: repeated
        // Entry 8 is stored below but read at kAgora, inside the window.
        Acrescenta(d, 8);         // 8: recent, stored
        d.MarcaRetido(2, "recusado", kAgora);
        d.MarcaDescartado(3, "Litragem zero", QString(), kAgora);
        // Entries 1, 5 and 8 are stored, each with its own number as sequence.
        for (qint64 n : {1, 5, 8})
            d.MarcaGravado(n, n, antigo.date(), "004", "08:15:00", kAgora);
        d.MarcaSumido(5, kAgora);
        // Of the old entries, only stored 1 and repeated 7 go, so Poda returns 2; held 2,
        // discarded 3, waiting 4 and 6, missing 5 and recent 8 stay.
        QCOMPARE(d.Poda(kAgora.addDays(-TDiario::kDiasGuardados)), 2);
        QCOMPARE(Numeros(d.Lista(TFiltroDiario::Todos)), QList<qint64>({2, 3, 4, 5, 6, 8}));
    }

    // A file that is not a readable journal is set aside whole (with its -wal and -shm) under a
    // dated name, and a new journal is begun and works; the tool's way of opening only says so.
    void DanificadoAfastado_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::newRow("lixo") << "lixo";
        QTest::newRow("cortado") << "cortado";
        QTest::newRow("outro banco") << "outro banco";
        QTest::newRow("páginas sobrescritas") << "sobrescrito";
    }
    void DanificadoAfastado()
    {
        QFETCH(QString, tipo);
        QTemporaryDir pasta;
        const QString caminho = pasta.filePath("Diario.sqlite");
        if (tipo == "lixo") {
            // Twenty thousand bytes of one repeated value, with a stale -wal beside it that must
            // be set aside together with the file.
            Grava(caminho, QByteArray(20000, '\x5a'));
            Grava(caminho + "-wal", "wal antigo");
        } else if (tipo == "outro banco") {
            // Another program's database where the journal should be.
            sqlite3* banco = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(caminho).constData(), &banco), SQLITE_OK);
            QCOMPARE(sqlite3_exec(banco, "CREATE TABLE clientes (nome TEXT); INSERT INTO clientes VALUES ('x')",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(banco);
        } else {
            {
                TDiario d(caminho);
                for (int id = 1; id <= 300; ++id)
                    Acrescenta(d, id);
            }
            QByteArray conteudo = Le(caminho);
            // Over 40000 bytes, so halving the file or overwriting bytes 8192 to 16383 damages a
            // file that has data past that range.
            QVERIFY(conteudo.size() > 40000);
            if (tipo == "cortado")
                conteudo.truncate(conteudo.size() / 2);
            else
                conteudo.replace(8192, 8192, QByteArray(8192, '\x33'));
            Grava(caminho, conteudo);
        }
        // The untouched bytes, compared after the read-only attempt and against the file that is
        // set aside.
        const QByteArray original = Le(caminho);

        // Opened with SoAbre, a damaged file makes the constructor throw and is left exactly where
        // and as it was.
        try {
            TDiario so(caminho, TAberturaDiario::SoAbre);
            QFAIL("a damaged journal opened");
        } catch (const EErroDiario& e) {
            QCOMPARE(e.Mensagem(), "Não foi possível ler o diário " + caminho + ": o arquivo está danificado");
        }
        QCOMPARE(Le(caminho), original);

        TDiario d(caminho);
        // The name uses the real current date, not kAgora, followed by a dash and a suffix the
        // test does not check.
        QVERIFY(d.Afastado().startsWith(caminho + ".danificado-" + QDate::currentDate().toString("yyyyMMdd") + '-'));
        QCOMPARE(Le(d.Afastado()), original);
        // Only the lixo row had a -wal file to move along.
        if (tipo == "lixo")
            QVERIFY(QFile::exists(d.Afastado() + "-wal"));
        QCOMPARE(d.Lista(TFiltroDiario::Todos).size(), 0);
        QCOMPARE(Acrescenta(d, 1).Numero, qint64(1));
        QCOMPARE(d.ContaAguardando(), qint64(1));
        // Opened again, the new journal is kept.
        TDiario outra(caminho);
        QVERIFY(outra.Afastado().isEmpty());
        QCOMPARE(outra.ContaAguardando(), qint64(1));
    }
    // A journal that cannot be written says which file and why, in Portuguese, and keeps no
    // half-written entry: what was committed stays, and it works again once the cause is gone.
    void FalhaDeGravacao_data()
    {
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<QString>("esperado"); // %1 the file, %2 its folder
        QTest::newRow("disco cheio") << "cheio" << "Não foi possível gravar o diário %1: disco cheio";
        QTest::newRow("disco somente leitura")
            << "disco" << "Não foi possível abrir o diário %1: o disco está montado somente para leitura";
        QTest::newRow("arquivo somente leitura")
            << "arquivo" << "Não foi possível abrir o diário %1: sem permissão de gravação no arquivo";
        QTest::newRow("pasta somente leitura")
            << "pasta" << "Não foi possível abrir o diário %1: sem permissão de gravação na pasta %2";
    }
    void FalhaDeGravacao()
    {
        QFETCH(QString, tipo);
        QFETCH(QString, esperado);
        QTemporaryDir temporaria;
        QVERIFY(temporaria.isValid());
        const QString pasta = temporaria.filePath("posto");
        QVERIFY(QDir().mkdir(pasta));
        const QByteArray ponto = QFile::encodeName(pasta);
        // The full-disk and read-only-disk rows mount a 256 KiB tmpfs on the folder so it can be
        // filled or remounted read-only.
        const bool disco = tipo == "cheio" || tipo == "disco";
        if (disco && ::mount("tmpfs", ponto.constData(), "tmpfs", 0, "size=256k") != 0)
            QFAIL(qPrintable(QString("a small tmpfs could not be mounted on %1 (%2): this test needs root")
                                 .arg(pasta, QString::fromLocal8Bit(std::strerror(errno)))));
        // The guard unmounts even when a QVERIFY or QCOMPARE returns early; MNT_DETACH lets the
        // unmount succeed while a journal handle is still open.
        auto desmonta = qScopeGuard([&] {
            if (disco)
                ::umount2(ponto.constData(), MNT_DETACH);
        });
        const QString caminho = TDiario::ArquivoDoPosto(pasta + '/');
        // Fills the placeholders in the expected message with this run's file and folder paths.
        esperado.replace("%1", caminho).replace("%2", pasta);

        int gravadas = 0;
        QString mensagem;
        if (tipo == "cheio") {
            TDiario d(caminho);
            for (; gravadas < 3; ++gravadas)
                Acrescenta(d, gravadas + 1);
            QFile enchimento(pasta + "/enchimento");
            QVERIFY(enchimento.open(QIODevice::WriteOnly));
            // Writes 4 KiB blocks until a write or a flush fails, leaving the small tmpfs with no
            // free blocks.
            while (enchimento.write(QByteArray(4096, 'x')) == 4096 && enchimento.flush()) {
            }
            enchimento.close();
            try {
                // A full disk may still take a few entries in the pages it has.
                for (; gravadas < 5000; ++gravadas)
                    Acrescenta(d, gravadas + 1);
                QFAIL("the journal kept taking entries");
            } catch (const EErroDiario& e) {
                mensagem = e.Mensagem();
            }
            QCOMPARE(mensagem, esperado);
            // The count equals the appends that returned, so the append that threw left no entry
            // behind.
            QCOMPARE(d.ContaAguardando(), qint64(gravadas));
            // The cause gone, the same journal takes entries again.
            QVERIFY(QFile::remove(pasta + "/enchimento"));
            // With the filler removed, the same open handle appends again; gravadas counts that
            // entry for the final check.
            Acrescenta(d, 90000);
            ++gravadas;
        } else {
            {
                TDiario d(caminho);
                for (; gravadas < 3; ++gravadas)
                    Acrescenta(d, gravadas + 1);
            }
            // After a clean close no -wal remains, so the main file alone holds the three
            // committed entries.
            QVERIFY(!QFile::exists(caminho + "-wal"));
            if (tipo == "disco") {
                // Remounting read-only after writing means opening for writing must fail on the
                // disk, not on permissions.
                QCOMPARE(::mount("tmpfs", ponto.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k"), 0);
                try {
                    TDiario d(caminho);
                    mensagem = "opened";
                } catch (const EErroDiario& e) {
                    mensagem = e.Mensagem();
                }
                QCOMPARE(mensagem, esperado);
                // Remounted writable again, the journal opens with its three entries; the row
                // returns here, skipping the shared check at the end.
                QCOMPARE(::mount("tmpfs", ponto.constData(), "tmpfs", MS_REMOUNT, "size=256k"), 0);
                TDiario d(caminho);
                QCOMPARE(d.ContaAguardando(), qint64(gravadas));
                return;
            }
            // Root writes anywhere: the refusal is tried as an ordinary account.
            const uid_t outro = ::geteuid() == 0 ? 65534 : ::geteuid();
            // Lets other accounts pass through the temporary folder, without listing it, to reach
            // the posto folder.
            QCOMPARE(::chmod(QFile::encodeName(temporaria.path()).constData(), 0711), 0);
            // Folder and file belong to the account that will open them, so only the chmod below
            // denies writing.
            QCOMPARE(::chown(ponto.constData(), outro, outro), 0);
            QCOMPARE(::chown(QFile::encodeName(caminho).constData(), outro, outro), 0);
            const QString alvo = tipo == "arquivo" ? caminho : pasta;
            // Read-only file (0444) in the arquivo row or read-only folder (0555) in the pasta
            // row.
            QCOMPARE(::chmod(QFile::encodeName(alvo).constData(), tipo == "arquivo" ? 0444 : 0555), 0);
            const uid_t antes = ::geteuid();
            // Only the effective uid changes; it is restored before the message is compared, so a
            // failed comparison never leaves the test running under the other account.
            QCOMPARE(::seteuid(outro), 0);
            try {
                TDiario d(caminho);
                mensagem = "opened";
            } catch (const EErroDiario& e) {
                mensagem = e.Mensagem();
            }
            QCOMPARE(::seteuid(antes), 0);
            QCOMPARE(mensagem, esperado);
            // Write permission is restored so the final open and QTemporaryDir's cleanup can write
            // again.
            QCOMPARE(::chmod(QFile::encodeName(alvo).constData(), tipo == "arquivo" ? 0644 : 0755), 0);
        }
        // Nothing half-written: the file opens as it is, with exactly the entries committed.
        TDiario d(caminho);
        QVERIFY(d.Afastado().isEmpty());
        QCOMPARE(d.ContaAguardando(), qint64(gravadas));
        QCOMPARE(d.Lista(TFiltroDiario::Todos).size(), gravadas);
    }

    // A link planted where the journal should be is not followed, and its target is untouched.
    void LinkNoLugarDoArquivo()
    {
        QTemporaryDir pasta;
        QTemporaryDir fora;
        const QString alvo = fora.filePath("alvo");
        Grava(alvo, "intacto");
        const QString caminho = pasta.filePath("Diario.sqlite");
        // QFile::link makes a symbolic link at the journal's path pointing into another temporary
        // folder.
        QVERIFY(QFile::link(alvo, caminho));
        try {
            TDiario d(caminho);
            QFAIL("a link was followed");
        } catch (const EErroDiario& e) {
            QCOMPARE(e.Mensagem(), "Não foi possível abrir o diário " + caminho
                                       + ": no lugar do arquivo há um link, e o Linkor não os segue na pasta do "
                                         "posto: apague-o");
        }
        // The target's bytes are unchanged and the link is left in place for the technician to
        // delete.
        QCOMPARE(Le(alvo), QByteArray("intacto"));
        QVERIFY(QFileInfo(caminho).isSymLink());
    }

    // The tool beside the engine: each sees the other's commits at once, on the same file.
    void DoisNoMesmoArquivo()
    {
        QTemporaryDir pasta;
        const QString caminho = pasta.filePath("Diario.sqlite");
        TDiario motor(caminho);
        // The tool's handle uses SoAbre on the file the engine's handle already has open.
        TDiario ferramenta(caminho, TAberturaDiario::SoAbre);
        Acrescenta(motor, 1);
        Acrescenta(motor, 2);
        motor.MarcaRetido(2, "Bico 04 não cadastrado", kAgora);
        // Entry 1 waits and entry 2 is held, as seen through the tool's handle right after the
        // engine's commits.
        QCOMPARE(ferramenta.ContaAguardando(), qint64(1));
        QCOMPARE(ferramenta.ContaRetidos(), qint64(1));
        // The tool's re-send of all held entries moves only entry 2, and the engine sees it
        // waiting at once.
        QCOMPARE(ferramenta.Reenvia(std::nullopt, false, "maria", kAgora), 1);
        QCOMPARE(Numeros(motor.Aguardando(10)), QList<qint64>({1, 2}));
        // The same bytes appended through the other handle are still seen as repeated.
        QCOMPARE(Acrescenta(ferramenta, 1).Estado, TEstadoEntrada::Repetido);
        // Entries 1, 2 and the repeated third delivery, as the engine sees them.
        QCOMPARE(motor.Lista(TFiltroDiario::Todos).size(), 3);
    }
};

// Runs the tests with a QCoreApplication and no GUI; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TesteDiario)
#include "TesteDiario.moc"
