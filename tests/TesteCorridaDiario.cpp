// A technician's discard or resend (linkor-diario, beside the engine) meeting the forwarder at
// every step of storing the same entry: the sale ends in MvAbast once or not at all, and the
// journal says which.
#include "PostoTeste.h"

#include <cstring>

Q_DECLARE_METATYPE(TEstadoEntrada)

namespace {

// Nozzle 00012 on concentrator code 068 ("44"), or none on it.
void PreparaBico(TPostoTeste& posto, bool cadastrado)
{
    posto.Executa("Delete From Bombas");
    if (!cadastrado)
        return;
    posto.Executa("Insert Into Bombas (CodBico, Descricao, CodTanque, CodConcentrador) "
                  "Select First 1 '00012', 'BICO DOZE', CodTanque, '068' From Tanques");
}

int LinhasMvAbast(TPostoTeste& posto)
{
    return int(posto.Linhas("Select Id From MvAbast Where Id = 37", {"Id"}).size());
}

} // namespace

class TesteCorridaDiario : public QObject {
    Q_OBJECT

private slots:
    // `passo`: the technician acts before the forwarder claims the entry, once it has claimed it
    // (its row written, not committed), or after the commit. A resend needs a held entry: the
    // forwarder is then the round that tries held ones again.
    void TecnicoEGravacao_data()
    {
        QTest::addColumn<QString>("acao");
        QTest::addColumn<QString>("passo");
        QTest::addColumn<bool>("aceito");
        QTest::addColumn<int>("linhas");
        QTest::addColumn<TEstadoEntrada>("estado");
        QTest::newRow("descarte antes") << "descarta" << "antes" << true << 0 << TEstadoEntrada::Descartado;
        QTest::newRow("descarte durante") << "descarta" << "durante" << false << 1 << TEstadoEntrada::Gravado;
        QTest::newRow("descarte depois") << "descarta" << "depois" << false << 1 << TEstadoEntrada::Gravado;
        QTest::newRow("reenvio antes") << "reenvia" << "antes" << true << 1 << TEstadoEntrada::Gravado;
        QTest::newRow("reenvio durante") << "reenvia" << "durante" << false << 1 << TEstadoEntrada::Gravado;
        QTest::newRow("reenvio depois") << "reenvia" << "depois" << false << 1 << TEstadoEntrada::Gravado;
    }
    void TecnicoEGravacao()
    {
        QFETCH(QString, acao);
        QFETCH(QString, passo);
        QFETCH(bool, aceito);
        QFETCH(int, linhas);
        QFETCH(TEstadoEntrada, estado);
        TPostoTeste posto;
        const bool reenvia = acao == "reenvia";
        PreparaBico(posto, !reenvia);
        auto& ciclo = posto.IniciaMotor().Ciclo();
        ciclo.ParaLeitura();
        TDiario ferramenta(TDiario::ArquivoDoPosto(posto.Relogio.Pasta), TAberturaDiario::SoAbre);
        std::optional<bool> resposta;
        auto tecnico = [&](qint64 numero) {
            resposta = reenvia ? ferramenta.Reenvia(numero, true, "root", posto.Relogio.Momento) == 1
                               : ferramenta.Descarta(numero, "lançado à mão", "root", posto.Relogio.Momento);
        };
        ciclo.DefinePassoDaGravacao([&](qint64 numero, bool reservada) {
            if (!resposta && passo == (reservada ? "durante" : "antes"))
                tecnico(numero);
        });
        posto.Falso->Fila << Abastecimento("44", 10, 58990, 589900, 37);
        ciclo.LeConcentradorTimer();
        if (reenvia) {
            QCOMPARE(ferramenta.Entrada(1)->Estado, TEstadoEntrada::Retido);
            QVERIFY(!resposta);
            PreparaBico(posto, true);
            posto.Relogio.Momento = posto.Relogio.Momento.addSecs(TCicloLeitura::kMinutosEntreRetentativas * 60 + 1);
            ciclo.LeConcentradorTimer();
        }
        if (passo == "depois")
            tecnico(1);
        QVERIFY(resposta);
        QCOMPARE(*resposta, aceito);
        for (int tique = 0; tique < 2; ++tique)
            ciclo.LeConcentradorTimer();
        QCOMPARE(LinhasMvAbast(posto), linhas);
        const TEntradaDiario e = *ferramenta.Entrada(1);
        QCOMPARE(e.Estado, estado);
        QVERIFY(!e.Gravando);
        QCOMPARE(e.Responsavel, aceito ? QString("root") : QString());
        QCOMPARE(ciclo.AbastecimentosAguardando(), qint64(0));
    }

    // Stopped between the two commits: MvAbast holds the row, the journal still has the entry
    // claimed. The technician cannot discard it meanwhile, and the next attempt finds it stored:
    // marked, never a second row.
    void QuedaEntreAsDuasGravacoes()
    {
        TPostoTeste posto;
        PreparaBico(posto, true);
        auto& ciclo = posto.IniciaMotor().Ciclo();
        ciclo.ParaLeitura();
        const TAbastecimento registro = Abastecimento("44", 10, 58990, 589900, 37);
        QCOMPARE(ciclo.ProcessaAbastecimento(registro), TResultadoAbastecimento::Gravado);
        TDiario ferramenta(TDiario::ArquivoDoPosto(posto.Relogio.Pasta), TAberturaDiario::SoAbre);
        TCamposDiario campos;
        campos.Id = 37;
        campos.Bico = "44";
        const QByteArray bruto(reinterpret_cast<const char*>(&registro), sizeof registro);
        const qint64 n = ferramenta.Acrescenta(bruto, kLayoutSimples, campos, kOrigemLeitura, posto.Relogio.Momento).Numero;
        ferramenta.Reserva(n, TSituacaoEntrada::Aguardando)->Incerta();
        QVERIFY(ferramenta.Entrada(n)->Gravando);
        QVERIFY(!ferramenta.Descarta(n, "lançado à mão", "root", posto.Relogio.Momento));
        QCOMPARE(ferramenta.Reenvia(std::nullopt, false, "root", posto.Relogio.Momento), 0);

        ciclo.LeConcentradorTimer();
        QCOMPARE(LinhasMvAbast(posto), 1);
        const TEntradaDiario e = *ferramenta.Entrada(n);
        QCOMPARE(e.Estado, TEstadoEntrada::Gravado);
        QVERIFY(!e.Gravando);
        QVERIFY(!ferramenta.Descarta(n, "lançado à mão", "root", posto.Relogio.Momento));
    }

    // The journal's mark follows the row's own commit: inside a transaction someone else began, the
    // writer stores nothing (a joined commit would leave the row uncommitted behind the mark).
    void GravacaoNuncaDentroDeOutraTransacao()
    {
        TPostoTeste posto;
        PreparaBico(posto, true);
        auto& ciclo = posto.IniciaMotor().Ciclo();
        ciclo.ParaLeitura();
        TConexao& conexao = posto.Contexto->CnTankora();
        conexao.IniciaTransacao();
        QCOMPARE(ciclo.ProcessaAbastecimentoFid(RegistroVazio<TAbastecimentoFid>()),
                 TResultadoAbastecimento::SemAbastecimento);
        TAbastecimentoFid fid = RegistroVazio<TAbastecimentoFid>();
        const TAbastecimento plano = Abastecimento("44", 10, 58990, 589900, 37);
        std::memcpy(&fid, &plano, 64); // the layouts share their first 64 bytes
        fid.Id = 37;
        fid.EncerranteFinal = 1000;
        fid.CodFid.Define("0000000000000000");
        QCOMPARE(ciclo.ProcessaAbastecimentoFid(fid), TResultadoAbastecimento::Falhou);
        QVERIFY(conexao.EmTransacao());
        conexao.Confirma();
        QCOMPARE(LinhasMvAbast(posto), 0);
        QVERIFY(!posto.Respondedor.Caixas.isEmpty());
        QVERIFY2(posto.Respondedor.Caixas.last().Texto.contains("dentro de uma transação já aberta"),
                 qPrintable(posto.Respondedor.Caixas.last().Texto));
    }
};

QTEST_MAIN(TesteCorridaDiario)
#include "TesteCorridaDiario.moc"
