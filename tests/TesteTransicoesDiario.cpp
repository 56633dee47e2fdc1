// The journal's state machine: every change the table allows is made, every other is refused with
// the entry left as it was, and a change asked from a state no longer current changes nothing.
#include "DiarioTeste.h"

#include <QTemporaryDir>
#include <QTest>

// Registering the enum lets QTest::addColumn and QFETCH carry it through QVariant as a column
// type.
Q_DECLARE_METATYPE(TSituacaoEntrada)

namespace {

using namespace DiarioTeste;

// The changes the journal allows, written out here on their own: the table in the code must say
// exactly this.
const QList<std::pair<TSituacaoEntrada, TSituacaoEntrada>> kPermitidas{
    {TSituacaoEntrada::Aguardando, TSituacaoEntrada::Aguardando},
    {TSituacaoEntrada::Aguardando, TSituacaoEntrada::Gravado},
    {TSituacaoEntrada::Aguardando, TSituacaoEntrada::Retido},
    {TSituacaoEntrada::Aguardando, TSituacaoEntrada::Descartado},
    {TSituacaoEntrada::Retido, TSituacaoEntrada::Aguardando},
    {TSituacaoEntrada::Retido, TSituacaoEntrada::Gravado},
    {TSituacaoEntrada::Retido, TSituacaoEntrada::Retido},
    {TSituacaoEntrada::Retido, TSituacaoEntrada::Descartado},
    {TSituacaoEntrada::Gravado, TSituacaoEntrada::Sumido},
    {TSituacaoEntrada::Sumido, TSituacaoEntrada::Aguardando},
    {TSituacaoEntrada::Sumido, TSituacaoEntrada::Gravado},
    {TSituacaoEntrada::Sumido, TSituacaoEntrada::Retido},
    {TSituacaoEntrada::Sumido, TSituacaoEntrada::Descartado},
};

// Gives the readable state names used in the data rows' names; "?" covers a value outside the
// listed cases.
const char* Nome(TSituacaoEntrada s)
{
    switch (s) {
    case TSituacaoEntrada::Aguardando:
        return "aguardando";
    case TSituacaoEntrada::Gravado:
        return "gravado";
    case TSituacaoEntrada::Sumido:
        return "sumido";
    case TSituacaoEntrada::Retido:
        return "retido";
    case TSituacaoEntrada::Descartado:
        return "descartado";
    case TSituacaoEntrada::Repetido:
        return "repetido";
    }
    return "?";
}

// Reads the entry's state from its stored Estado and Sumido flag through SituacaoDe; when Entrada
// returns nothing for the number, the state is reported as Repetido.
TSituacaoEntrada Situacao(TDiario& d, qint64 numero)
{
    const std::optional<TEntradaDiario> e = d.Entrada(numero);
    return e ? SituacaoDe(e->Estado, e->Sumido) : TSituacaoEntrada::Repetido;
}

// A fresh entry brought to `situacao` by allowed changes only; its number.
qint64 Prepara(TDiario& d, TSituacaoEntrada situacao)
{
    // Every preparation starts from a freshly appended entry, which is Aguardando with no further
    // call.
    const qint64 n = d.Acrescenta(Bruto(1), kLayoutFid, Campos(1), kOrigemLeitura, kAgora).Numero;
    switch (situacao) {
    case TSituacaoEntrada::Aguardando:
        break;
    case TSituacaoEntrada::Sumido:
    case TSituacaoEntrada::Gravado:
        // Sumido is reached only by way of Gravado, since kPermitidas allows Sumido from Gravado
        // alone.
        d.MarcaGravado(n, 7, kAgora.date(), "004", "08:14:59", kAgora);
        if (situacao == TSituacaoEntrada::Sumido)
            d.MarcaSumido(n, kAgora);
        break;
    case TSituacaoEntrada::Retido:
        d.MarcaRetido(n, "recusado", kAgora);
        break;
    case TSituacaoEntrada::Descartado:
        d.MarcaDescartado(n, "Litragem zero", "linkor", kAgora);
        break;
    case TSituacaoEntrada::Repetido:
        // Appends the same raw data and fields a second time and returns that second append's
        // number, not n.
        return d.Acrescenta(Bruto(1), kLayoutFid, Campos(1), kOrigemLeitura, kAgora).Numero;
    }
    return n;
}

// The change to `para` by the journal's own call for it; whether it says it changed the entry.
bool Muda(TDiario& d, qint64 n, TSituacaoEntrada para, std::optional<TSituacaoEntrada> de)
{
    // The change is stamped one minute after the preparation so its timestamps differ from those
    // set by Prepara.
    const QDateTime depois = kAgora.addSecs(60);
    switch (para) {
    case TSituacaoEntrada::Aguardando:
        // Aguardando to Aguardando is a recorded retry through RegistraTentativa; from any other
        // state the entry is sent again through Reenvia, which counts as a change only when it
        // reports exactly one entry.
        return de == TSituacaoEntrada::Aguardando ? d.RegistraTentativa(n, "Conexão perdida", depois)
                                                  : d.Reenvia(n, false, "maria", depois) == 1;
    case TSituacaoEntrada::Gravado:
        // `de` is the state the caller read; std::nullopt makes the change unconditioned.
        return d.MarcaGravado(n, 8, kAgora.date(), "004", "08:15:00", depois, de);
    case TSituacaoEntrada::Sumido:
        return d.MarcaSumido(n, depois);
    case TSituacaoEntrada::Retido:
        // Any result of MarcaRetido other than Recusada counts as a change.
        return d.MarcaRetido(n, "outro motivo", depois, de) != TDiario::TRetencao::Recusada;
    case TSituacaoEntrada::Descartado:
        // With a read state the conditioned MarcaDescartado is used; without one, the plain
        // Descarta.
        return de ? d.MarcaDescartado(n, "lançado à mão", "maria", depois, de)
                  : d.Descarta(n, "lançado à mão", "maria", depois);
    case TSituacaoEntrada::Repetido:
        // No call makes an entry Repetido, so asking for it reports no change.
        break;
    }
    return false;
}

} // namespace

// Each test opens its own journal in a temporary directory, so no row sees another's entries.
class TesteTransicoesDiario : public QObject {
    Q_OBJECT

private slots:
    // Every pair of states, by the call that makes the change, with and without the state the
    // caller read: allowed ones change the entry, the others leave it exactly as it was.
    void TodasAsTransicoes_data()
    {
        QTest::addColumn<TSituacaoEntrada>("de");
        QTest::addColumn<TSituacaoEntrada>("para");
        QTest::addColumn<bool>("comEstadoLido");
        QTest::addColumn<bool>("permitida");
        for (TSituacaoEntrada de : kSituacoesEntrada)
            for (TSituacaoEntrada para : kSituacoesEntrada) {
                if (para == TSituacaoEntrada::Repetido) // only an append makes one
                    continue;
                for (bool comEstadoLido : {false, true})
                    QTest::addRow("%s -> %s%s", Nome(de), Nome(para), comEstadoLido ? " (estado lido)" : "")
                        << de << para << comEstadoLido << kPermitidas.contains({de, para});
            }
    }
    void TodasAsTransicoes()
    {
        QFETCH(TSituacaoEntrada, de);
        QFETCH(TSituacaoEntrada, para);
        QFETCH(bool, comEstadoLido);
        QFETCH(bool, permitida);
        // Checks the code's table against kPermitidas before the calls themselves are tried.
        QCOMPARE(TransicaoPermitida(de, para), permitida);
        QTemporaryDir pasta;
        TDiario d(pasta.filePath("Diario.sqlite"));
        const qint64 n = Prepara(d, de);
        // Confirms the preparation reached `de`, so a later mismatch comes from the change and not
        // from the setup.
        QCOMPARE(Situacao(d, n), de);
        const TEntradaDiario antes = *d.Entrada(n);
        // From Aguardando the read state is always passed, because Muda picks RegistraTentativa
        // over Reenvia only when `de` equals Aguardando; a std::nullopt there would send the entry
        // again instead.
        const bool mudou = Muda(d, n, para, comEstadoLido || de == TSituacaoEntrada::Aguardando
                                                ? std::optional<TSituacaoEntrada>(de)
                                                : std::nullopt);
        QCOMPARE(mudou, permitida);
        const TEntradaDiario depois = *d.Entrada(n);
        // An allowed change lands on `para`; a refused one leaves the state at `de`.
        QCOMPARE(Situacao(d, n), permitida ? para : de);
        // A refused change must also leave the reason, its time, the attempt count, the sequence
        // and the person unchanged, not only the state.
        if (!permitida) {
            QCOMPARE(depois.Motivo, antes.Motivo);
            QCOMPARE(depois.MotivoEm, antes.MotivoEm);
            QCOMPARE(depois.Tentativas, antes.Tentativas);
            QCOMPARE(depois.Sequencia, antes.Sequencia);
            QCOMPARE(depois.Responsavel, antes.Responsavel);
        }
    }

    // The engine read the entry in one state and a technician changed it before the engine's
    // change: the engine's change, conditioned on the state it read, does nothing.
    void EstadoLidoJaNaoVale_data()
    {
        QTest::addColumn<TSituacaoEntrada>("lido");
        QTest::addColumn<TSituacaoEntrada>("atual");
        QTest::addColumn<TSituacaoEntrada>("para");
        QTest::newRow("retido reenviado, gravado") << TSituacaoEntrada::Retido << TSituacaoEntrada::Aguardando
                                                   << TSituacaoEntrada::Gravado;
        QTest::newRow("retido reenviado, retido de novo")
            << TSituacaoEntrada::Retido << TSituacaoEntrada::Aguardando << TSituacaoEntrada::Retido;
        QTest::newRow("aguardando descartado, gravado")
            << TSituacaoEntrada::Aguardando << TSituacaoEntrada::Descartado << TSituacaoEntrada::Gravado;
        QTest::newRow("aguardando descartado, retido")
            << TSituacaoEntrada::Aguardando << TSituacaoEntrada::Descartado << TSituacaoEntrada::Retido;
        QTest::newRow("retido descartado, sem abastecimento")
            << TSituacaoEntrada::Retido << TSituacaoEntrada::Descartado << TSituacaoEntrada::Descartado;
        QTest::newRow("sumido reenviado, gravado")
            << TSituacaoEntrada::Sumido << TSituacaoEntrada::Aguardando << TSituacaoEntrada::Gravado;
    }
    void EstadoLidoJaNaoVale()
    {
        QFETCH(TSituacaoEntrada, lido);
        QFETCH(TSituacaoEntrada, atual);
        QFETCH(TSituacaoEntrada, para);
        QTemporaryDir pasta;
        TDiario d(pasta.filePath("Diario.sqlite"));
        const qint64 n = Prepara(d, lido);
        // The technician's change is unconditioned and must succeed.
        QVERIFY(Muda(d, n, atual, std::nullopt));
        const TEntradaDiario antes = *d.Entrada(n);
        // The engine's change, conditioned on the stale state, must be refused. For example, in
        // "retido reenviado, gravado" the entry goes Retido, then Aguardando by Reenvia, and
        // MarcaGravado conditioned on Retido does nothing, so the state stays Aguardando.
        QVERIFY(!Muda(d, n, para, lido));
        const TEntradaDiario depois = *d.Entrada(n);
        // The state stays where the technician left it, with reason, attempts and person as before
        // the refused call.
        QCOMPARE(Situacao(d, n), atual);
        QCOMPARE(depois.Motivo, antes.Motivo);
        QCOMPARE(depois.Tentativas, antes.Tentativas);
        QCOMPARE(depois.Responsavel, antes.Responsavel);
    }

    // The forwarder's hold: given only while the entry is as read; while held, the other handle
    // cannot change it; dropped, it changes nothing; marked, it is stored.
    void Reserva_data()
    {
        QTest::addColumn<TSituacaoEntrada>("atual");
        QTest::addColumn<TSituacaoEntrada>("lido");
        QTest::addColumn<bool>("marca");
        QTest::addColumn<TSituacaoEntrada>("final");
        QTest::newRow("como lido, gravado") << TSituacaoEntrada::Aguardando << TSituacaoEntrada::Aguardando << true
                                            << TSituacaoEntrada::Gravado;
        QTest::newRow("como lido, largado") << TSituacaoEntrada::Retido << TSituacaoEntrada::Retido << false
                                            << TSituacaoEntrada::Retido;
        QTest::newRow("descartado antes") << TSituacaoEntrada::Descartado << TSituacaoEntrada::Aguardando << true
                                          << TSituacaoEntrada::Descartado;
        QTest::newRow("reenviado antes") << TSituacaoEntrada::Aguardando << TSituacaoEntrada::Retido << true
                                         << TSituacaoEntrada::Aguardando;
        QTest::newRow("já gravado") << TSituacaoEntrada::Gravado << TSituacaoEntrada::Gravado << true
                                    << TSituacaoEntrada::Gravado;
    }
    void Reserva()
    {
        QFETCH(TSituacaoEntrada, atual);
        QFETCH(TSituacaoEntrada, lido);
        QFETCH(bool, marca);
        QFETCH(TSituacaoEntrada, final);
        QTemporaryDir pasta;
        const QString caminho = pasta.filePath("Diario.sqlite");
        // Two handles open the same file: `motor` and `ferramenta`, the latter opened with
        // TAberturaDiario::SoAbre.
        TDiario motor(caminho);
        TDiario ferramenta(caminho, TAberturaDiario::SoAbre);
        const qint64 n = Prepara(motor, atual);
        // A hold is expected only when the entry still matches the read state and the table allows
        // Gravado from it. "já gravado" gets none because Gravado to Gravado is not allowed;
        // "reenviado antes" gets none because Aguardando differs from the read Retido.
        const bool concedida = atual == lido && TransicaoPermitida(lido, TSituacaoEntrada::Gravado);
        {
            // The hold lives only inside this block and is destroyed at its closing brace, before
            // the other handle reads.
            std::unique_ptr<TDiario::TReserva> reserva = motor.Reserva(n, lido);
            QCOMPARE(bool(reserva), concedida);
            // A hold that is dropped without Grava, as in "como lido, largado", leaves the entry
            // as it was.
            if (reserva && marca)
                reserva->Grava(9, kAgora.date(), "004", "08:15:00", kAgora);
        }
        // The result is read through the other handle, so it must already be stored in the file.
        QCOMPARE(Situacao(ferramenta, n), final);
        // The sequence 9 given to Grava is what the other handle finds.
        if (concedida && marca)
            QCOMPARE(ferramenta.Entrada(n)->Sequencia, qint64(9));
        // Nothing stays locked: the other handle writes at once.
        ferramenta.Acrescenta(Bruto(2), kLayoutFid, Campos(2), kOrigemLeitura, kAgora);
    }
};

// Runs the tests without a GUI application; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TesteTransicoesDiario)
#include "TesteTransicoesDiario.moc"
