// A fueling delivered again is recognised, never a second row; a new sale that only looks like
// one (its ID repeated after a concentrator restart) is stored. A pump's totalizer proves a
// delivery again only when it counts.
#include "PostoTeste.h"

namespace {

// Nozzle 00012 on concentrator code 068 ("44").
void PreparaBico(TPostoTeste& posto)
{
    posto.Executa("Delete From Bombas");
    posto.Executa("Insert Into Bombas (CodBico, Descricao, CodTanque, CodConcentrador) "
                  "Select First 1 '00012', 'BICO DOZE', CodTanque, '068' From Tanques");
}

struct TVenda {
    qint32 Id;
    double Litros;
    QByteArray Hora;
    double Encerrante;
};

TAbastecimento Registro(const TVenda& v)
{
    const qint64 preco = 58990;
    return Abastecimento("44", v.Litros, preco, qint64(v.Litros * preco), v.Id, "09/12/2025", v.Hora, v.Encerrante);
}

} // namespace

Q_DECLARE_METATYPE(TVenda)
Q_DECLARE_METATYPE(QList<TVenda>)
Q_DECLARE_METATYPE(TResultadoAbastecimento)

class TesteJaGravado : public QObject {
    Q_OBJECT

private slots:
    // The sales stored, what the station's other programs did to them, and the record that comes:
    // stored, or passed over as stored already.
    void EncerranteSoProvaQuandoConta_data()
    {
        QTest::addColumn<QList<TVenda>>("gravadas");
        QTest::addColumn<QString>("depois");
        QTest::addColumn<TVenda>("chega");
        QTest::addColumn<TResultadoAbastecimento>("esperado");
        const TVenda seis{6, 10, "08:00:00", 4990};
        const TVenda sete{7, 10, "09:00:00", 5000};
        const auto gravado = TResultadoAbastecimento::Gravado;
        const auto jaGravado = TResultadoAbastecimento::JaGravado;
        QTest::newRow("encerrante zero, outra venda")
            << QList<TVenda>{{7, 10, "09:00:00", 0}} << QString() << TVenda{7, 12, "11:00:00", 0} << gravado;
        QTest::newRow("encerrante zero, a mesma")
            << QList<TVenda>{{7, 10, "09:00:00", 0}} << QString() << TVenda{7, 10, "09:00:00", 0} << jaGravado;
        QTest::newRow("encerrante parado, outra venda")
            << QList<TVenda>{{6, 10, "08:00:00", 5000}, sete} << QString() << TVenda{7, 12, "11:00:00", 5000}
            << gravado;
        QTest::newRow("encerrante parado, a mesma")
            << QList<TVenda>{{6, 10, "08:00:00", 5000}, sete} << QString() << sete << jaGravado;
        QTest::newRow("encerrante que parou, outra venda")
            << QList<TVenda>{seis, sete} << QString() << TVenda{7, 12, "11:00:00", 5000} << gravado;
        QTest::newRow("encerrante que conta, a mesma editada")
            << QList<TVenda>{seis, sete} << "Update MvAbast Set Hora = '09:30:00', Litragem = 10.5 Where Id = 7"
            << sete << jaGravado;
        QTest::newRow("encerrante que conta, a mesma na sequência seguinte")
            << QList<TVenda>{seis, sete} << "Update ParaPosto Set SequenciaAbast = SequenciaAbast + 2" << sete
            << jaGravado;
    }
    void EncerranteSoProvaQuandoConta()
    {
        QFETCH(QList<TVenda>, gravadas);
        QFETCH(QString, depois);
        QFETCH(TVenda, chega);
        QFETCH(TResultadoAbastecimento, esperado);
        TPostoTeste posto;
        PreparaBico(posto);
        auto& ciclo = posto.IniciaMotor().Ciclo();
        ciclo.ParaLeitura();
        for (const TVenda& v : gravadas)
            QCOMPARE(ciclo.ProcessaAbastecimento(Registro(v)), TResultadoAbastecimento::Gravado);
        // The concentrator restarted, or a moment passed: the station's sequence moved on.
        posto.Executa("Update ParaPosto Set SequenciaAbast = SequenciaAbast + 1");
        if (!depois.isEmpty())
            posto.Executa(depois);
        QCOMPARE(ciclo.ProcessaAbastecimento(Registro(chega)), esperado);
        const int linhas = int(gravadas.size()) + (esperado == TResultadoAbastecimento::Gravado ? 1 : 0);
        QCOMPARE(posto.Linhas("Select Count(*) As N From MvAbast", {"N"}), QStringList(QString::number(linhas)));
        QCOMPARE(posto.LinhasErro().filter("recebido novamente e ignorado").size(),
                 esperado == TResultadoAbastecimento::JaGravado ? 1 : 0);
    }
};

QTEST_MAIN(TesteJaGravado)
#include "TesteJaGravado.moc"
