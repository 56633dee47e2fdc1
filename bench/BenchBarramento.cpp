// The station served on the bus: the real linkor-servico on a private dbus-daemon set up like the
// system bus (the package's policy file), the simulated concentrator on a pseudo-terminal and an
// embedded Firebird database, asked by a client in this process through raw QtDBus.
// - Figure 13: a fueling's line from the service to a client: from the moment the engine appends
//   the stored fueling's line to the day's log (right after the commit, before it hands the line
//   on) to the moment a client's slot gets LinhaAbastecimento; and from the moment the service
//   prints the line on its standard output (on the thread that hands it to the bus, just after).
// - Figure 14: the totalizer read of one nozzle through the bus (LeEncerrantes) against the same
//   step asked of an engine in this process (TOperacoesLocais::LeEncerrantes, the engine on its own
//   thread as the window runs it), on a second simulator and database set up alike.
// - Figure 15: the service's idle tick with a client attached (subscribed to the signals, reading
//   every property ten times a second) against none: the engine thread's time per tick and the
//   bytes the service writes.
#include "Bancada.h"

#include "Aplicacao.h"
#include "ClassCompanyTec.h"
#include "Motor.h"
#include "NomesBarramento.h"
#include "OperacoesPosto.h"
#include "PostoTeste.h"
#include "ServicoNoBarramento.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>

#include <cmath>
#include <memory>
#include <optional>

using namespace Bancada;

namespace {

// Runs this thread's event loop for `ms`.
void Pausa(int ms)
{
    QEventLoop laco;
    QTimer::singleShot(ms, &laco, &QEventLoop::quit);
    laco.exec();
}

// One step asked with `pede(fim)`: the event loop runs until the step calls fim with its error
// (empty: done), which ends the wait at once. Raises on an error or after 60 s.
template <typename F>
void Aguarda(F&& pede)
{
    QEventLoop laco;
    QPointer<QEventLoop> ponteiro(&laco);
    auto resultado = std::make_shared<std::optional<QString>>();
    pede([resultado, ponteiro](const QString& erro) {
        *resultado = erro;
        if (ponteiro)
            ponteiro->quit();
    });
    if (!resultado->has_value()) {
        QTimer::singleShot(60000, &laco, &QEventLoop::quit);
        laco.exec();
    }
    if (!resultado->has_value())
        throw EErro(QStringLiteral("a step did not answer within 60 s"));
    if (!(*resultado)->isEmpty())
        throw EErro(**resultado);
}

// Nearest-rank percentile of sorted values.
double Percentil(const QVector<double>& ordenados, double q)
{
    if (ordenados.isEmpty())
        return 0;
    const auto indice = static_cast<qsizetype>(std::ceil(q * static_cast<double>(ordenados.size()))) - 1;
    return ordenados[std::clamp<qsizetype>(indice, 0, ordenados.size() - 1)];
}

// Time on a CPU and time waiting for one (ns), of one thread: /proc/PID/task/TID/schedstat.
std::pair<qint64, qint64> TempoThread(qint64 pid, qint64 tid)
{
    QFile arquivo(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid));
    if (!arquivo.open(QIODevice::ReadOnly))
        throw EErro(QStringLiteral("no schedstat for thread %1").arg(tid));
    const QList<QByteArray> campos = arquivo.readAll().simplified().split(' ');
    return {campos.value(0).toLongLong(), campos.value(1).toLongLong()};
}

// Time on a CPU (ns) of every thread of a process.
qint64 TempoProcesso(qint64 pid)
{
    qint64 soma = 0;
    for (const QString& tid : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile arquivo(QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid));
        if (arquivo.open(QIODevice::ReadOnly))
            soma += arquivo.readAll().simplified().split(' ').value(0).toLongLong();
    }
    return soma;
}

} // namespace

// A client of the station on the bus: what it hears, and when.
class TCliente : public QObject {
    Q_OBJECT
public:
    struct TChegada {
        QString Linha;
        qint64 Ns;
    };
    std::vector<TChegada> Linhas;
    int Ouvidos = 0;   // signals of any kind
    int Respostas = 0; // property reads answered

public slots:
    void Linha(const QString& linha) { Linhas.push_back({linha, AgoraNs()}); }
    void Aviso(const QString&, const QString&) { ++Ouvidos; }
    void Mensagem(const QString&) { ++Ouvidos; }
    void Alteradas(const QString&, const QVariantMap&, const QStringList&) { ++Ouvidos; }
    void Propriedades(const QVariantMap&) { ++Respostas; }
};

namespace {

QDBusMessage Chamada(const QString& metodo)
{
    return QDBusMessage::createMethodCall(kNomeBarramento, kCaminhoPosto, kInterfacePosto, metodo);
}

// Figure 13.
void MedeLinhas(TServicoNoBarramento& servico)
{
    const QString nome = QStringLiteral("bancada-linhas");
    {
        QDBusConnection conexao = QDBusConnection::connectToBus(servico.Endereco, nome);
        TCliente cliente;
        if (!conexao.connect(kNomeBarramento, kCaminhoPosto, kInterfacePosto, QStringLiteral("LinhaAbastecimento"),
                             &cliente, SLOT(Linha(QString))))
            throw EErro(QStringLiteral("LinhaAbastecimento not subscribed: ") + conexao.lastError().message());
        const int total = Escala(300);
        const QStringList bicos{QStringLiteral("04"), QStringLiteral("05"), QStringLiteral("44"), QStringLiteral("45")};
        const size_t impressasAntes = servico.QuantasImpressas();
        // One to three fuelings a tick, as pumps that finish within the same second.
        int feitos = 0;
        for (int lote = 0; feitos < total; ++lote) {
            const int quantos = std::min(1 + lote % 3, total - feitos);
            for (int i = 0; i < quantos; ++i) {
                const int n = feitos + i;
                servico.Simulador.Ctl({QStringLiteral("abastece"), QStringLiteral("bico=") + bicos[n % 4],
                                       QStringLiteral("litros=%1.%2").arg(1 + n / 100).arg(n % 100, 2, 10, QChar('0')),
                                       QStringLiteral("preco=5.899")});
            }
            feitos += quantos;
            if (!Espera(
                    [&] {
                        return cliente.Linhas.size() >= static_cast<size_t>(feitos)
                               && servico.QuantasImpressas() >= impressasAntes + static_cast<size_t>(feitos);
                    },
                    60000))
                throw EErro(QStringLiteral("fuelings did not reach the client: %1 of %2 heard, %3 printed")
                                .arg(cliente.Linhas.size())
                                .arg(feitos)
                                .arg(servico.QuantasImpressas() - impressasAntes));
        }
        // Each line heard against the same line written to the log and printed (in order, should
        // two lines be alike).
        const auto atrasos = [&](const std::vector<TServicoNoBarramento::TImpressa>& origem) {
            QHash<QString, QList<qint64>> vezes;
            for (const auto& impressa : origem)
                vezes[impressa.Linha] << impressa.Ns;
            QVector<double> ms;
            for (const auto& chegada : cliente.Linhas) {
                QList<qint64>& da = vezes[chegada.Linha];
                if (da.isEmpty())
                    throw EErro(QStringLiteral("a line heard on the bus was not found at the service: ") + chegada.Linha);
                ms << static_cast<double>(chegada.Ns - da.takeFirst()) / 1e6;
            }
            std::sort(ms.begin(), ms.end());
            return ms;
        };
        const QVector<double> doLog = atrasos(servico.Gravadas());
        const QVector<double> daSaida = atrasos(servico.Impressas());
        const auto resumo = [](const QVector<double>& ms) {
            return QStringLiteral("p50 %1, max %2").arg(Ms(Percentil(ms, 0.5)), Ms(ms.constLast()));
        };
        const double p95 = Percentil(doLog, 0.95);
        Linha("13", QStringLiteral("A fueling's line, from the day log's write after the commit to a client's slot (raw QtDBus): p95"),
              Ms(p95), resumo(doLog) + QStringLiteral(", %1 fuelings").arg(doLog.size()), QStringLiteral("-"),
              QStringLiteral("<= 50 ms"), p95 <= 50);
        Linha("13", QStringLiteral("The same from the service's standard output line: p95"), Ms(Percentil(daSaida, 0.95)),
              resumo(daSaida) + QStringLiteral(", min ") + Ms(daSaida.constFirst()), QStringLiteral("-"),
              QStringLiteral("report"), true);
        Nota(QStringLiteral("Figure 13: %1 fuelings, 1 to 3 a tick.").arg(doLog.size()));
    }
    QDBusConnection::disconnectFromBus(nome);
}

// Figure 14.
void MedeChamada(TServicoNoBarramento& servico, int repeticoes)
{
    // The same station beside it, with an engine of this process on its own simulator.
    TCompanyTec::DefineArquivoBiblioteca(Executavel(QStringLiteral("libCompanytec.so")));
    TPostoTeste posto;
    TSimuladorTeste simulador;
    if (!simulador.IniciaSimuladorNaPasta(posto.Pasta.path()))
        throw EErro(QStringLiteral("the second concentrador-sim did not come up"));
    qputenv("COMPANYTEC_PORTA1", QFile::encodeName(simulador.Link));
    posto.Executa(QStringLiteral("Update ParaPosto Set TEMPOLECONCENTRADOR = 1")); // polls as the service does
    posto.DriverReal = true;
    TLinkor& linkor = posto.CriaMotor();
    TMotor motor(linkor);
    motor.IniciaThread();
    QObject dono;
    Aguarda([&](auto fim) {
        motor.Executa(&dono, [](TLinkor& l, const TRetorno&) { l.Inicia(); }, fim);
    });
    TOperacoesLocais operacoes(motor);
    const QString usuario = TOperacoesPosto::UsuarioLocal();

    QList<TLinhaEncerrante> linhas;
    const auto carrega = [&] {
        Aguarda([&](auto fim) {
            operacoes.CarregaEncerrantes(&dono, [&linhas, fim](const TRespostaOperacao<QList<TLinhaEncerrante>>& r) {
                linhas = r.Dados;
                for (TLinhaEncerrante& linha : linhas)
                    linha.Marcado = linha.CodBico == QLatin1String("01");
                fim(r.Erro);
            });
        });
    };
    const auto leLocal = [&] {
        Aguarda([&](auto fim) {
            operacoes.LeEncerrantes(&dono, usuario, linhas, {}, [fim](const TRespostaOperacao<TLeituraEncerrantes>& r) {
                fim(r.Falhou()                   ? r.Erro
                    : r.Dados.NaoLidos.isEmpty() ? QString()
                                                 : QStringLiteral("not read: ") + r.Dados.NaoLidos.join(' '));
            });
        });
    };
    carrega();

    const QString nome = QStringLiteral("bancada-chamadas");
    {
        QDBusConnection conexao = QDBusConnection::connectToBus(servico.Endereco, nome);
        // Asked as a window would: the reply comes back through this thread's event loop.
        const auto lePeloBarramento = [&] {
            Aguarda([&](auto fim) {
                QDBusMessage pedido = Chamada(QStringLiteral("LeEncerrantes"));
                pedido << QStringList{QStringLiteral("01")};
                auto* vigia = new QDBusPendingCallWatcher(conexao.asyncCall(pedido, 60000), &dono);
                QObject::connect(vigia, &QDBusPendingCallWatcher::finished, &dono, [fim](QDBusPendingCallWatcher* v) {
                    v->deleteLater();
                    fim(v->isError() ? QStringLiteral("LeEncerrantes on the bus: ") + v->error().message() : QString());
                });
            });
        };
        // The bus's own round trip: a property read, answered on the service's main thread from
        // what it holds, the engine never asked.
        const auto versao = [&] {
            Aguarda([&](auto fim) {
                QDBusMessage pedido = QDBusMessage::createMethodCall(kNomeBarramento, kCaminhoPosto,
                                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                                     QStringLiteral("Get"));
                pedido << kInterfacePosto << QStringLiteral("Versao");
                auto* vigia = new QDBusPendingCallWatcher(conexao.asyncCall(pedido, 60000), &dono);
                QObject::connect(vigia, &QDBusPendingCallWatcher::finished, &dono, [fim](QDBusPendingCallWatcher* v) {
                    v->deleteLater();
                    fim(v->isError() ? QStringLiteral("Get on the bus: ") + v->error().message() : QString());
                });
            });
        };
        // Both concentrators answering at the pty's speed, then as a 9600-baud line would.
        for (const bool linha : {false, true}) {
            if (linha)
                for (TSimuladorTeste* s : {&servico.Simulador, &simulador})
                    s->Ctl({QStringLiteral("falha"), QStringLiteral("modo=lento"), QStringLiteral("atraso=0"),
                            QStringLiteral("baud=9600")});
            const int porBloco = linha ? 4 : 20;
            for (int i = 0; i < 3; ++i) { // the statements prepared, the connections warm
                lePeloBarramento();
                leLocal();
                versao();
            }
            TComparacao leitura, comCarga, idaEVolta;
            for (int r = 0; r < repeticoes; ++r) {
                const TBloco bus = MedeBloco(porBloco, [&](int) { lePeloBarramento(); });
                const TBloco local = MedeBloco(porBloco, [&](int) { leLocal(); });
                const TBloco localComCarga = MedeBloco(porBloco, [&](int) {
                    carrega();
                    leLocal();
                });
                const TBloco get = MedeBloco(porBloco, [&](int) { versao(); });
                leitura.Acrescenta(bus, local);
                comCarga.Acrescenta(bus, localComCarga);
                idaEVolta.Acrescenta(get, {});
            }
            const QString onde = linha ? QStringLiteral(", line paced at 9600 baud") : QStringLiteral(", pty");
            const double razao = leitura.MedianaMs() / leitura.MedianaMsBase();
            Linha("14", QStringLiteral("Totalizer read of one nozzle through the bus (LeEncerrantes)") + onde,
                  Ms(leitura.MedianaMs()),
                  Ms(leitura.MedianaMsBase()) + QStringLiteral(" TOperacoesLocais::LeEncerrantes in process"),
                  Razao(leitura.MedianaMs(), leitura.MedianaMsBase()), QStringLiteral("<= 1.5x"), razao <= 1.5);
            Linha("14", QStringLiteral("The same against the steps the service runs for it") + onde,
                  Ms(comCarga.MedianaMs()),
                  Ms(comCarga.MedianaMsBase()) + QStringLiteral(" CarregaEncerrantes + LeEncerrantes in process"),
                  Razao(comCarga.MedianaMs(), comCarga.MedianaMsBase()), QStringLiteral("report"), true);
            if (!linha)
                Linha("14", QStringLiteral("The bus's own round trip: a property read (Get Versao)"),
                      Ms(idaEVolta.MedianaMs()), QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("report"), true);
        }
        for (TSimuladorTeste* s : {&servico.Simulador, &simulador})
            s->Ctl({QStringLiteral("falha"), QStringLiteral("modo=normal")});
    }
    QDBusConnection::disconnectFromBus(nome);
    if (!motor.Para(10000))
        throw EErro(QStringLiteral("the engine in this process did not stop"));
    simulador.Simulador.terminate();
    simulador.Simulador.waitForFinished(5000);
}

// Figure 15.
void MedeTiqueOcioso(TServicoNoBarramento& servico, int repeticoes)
{
    const qint64 pid = servico.Pid();
    const qint64 motor = servico.ThreadMotor();
    const int segundos = std::max(2, Escala(15));
    struct TMedida {
        double MsPorTique = 0;    // on a CPU or waiting for one
        double MsCpuPorTique = 0; // on a CPU
        double BytesPorTique = 0;
        double MsProcessoPorTique = 0;
        qint64 Bytes = 0;
        int Tiques = 0;
        QStringList Arquivos; // of the station folder, written during the block
    };
    QStringList blocos; // what each block wrote
    // One block of the service left alone to tick (a client attached or not meanwhile).
    const auto mede = [&] {
        const int tiques = servico.Tiques.load();
        const auto [cpu, fila] = TempoThread(pid, motor);
        const qint64 processo = TempoProcesso(pid);
        const qint64 bytes = servico.BytesEscritos();
        servico.Modificados();
        Pausa(segundos * 1000);
        const int n = servico.Tiques.load() - tiques;
        if (n <= 0)
            throw EErro(QStringLiteral("the service did not tick"));
        TMedida medida;
        const auto [cpuDepois, filaDepois] = TempoThread(pid, motor);
        medida.MsCpuPorTique = static_cast<double>(cpuDepois - cpu) / 1e6 / n;
        medida.MsPorTique = medida.MsCpuPorTique + static_cast<double>(filaDepois - fila) / 1e6 / n;
        medida.MsProcessoPorTique = static_cast<double>(TempoProcesso(pid) - processo) / 1e6 / n;
        medida.Bytes = servico.BytesEscritos() - bytes;
        medida.BytesPorTique = static_cast<double>(medida.Bytes) / n;
        medida.Tiques = n;
        medida.Arquivos = servico.Modificados();
        return medida;
    };
    TComparacao comparacao, processo, cpu;
    int respostas = 0;
    int ouvidos = 0;
    TMedida total, totalSem; // bytes and ticks of every block
    QStringList arquivos, arquivosSem;
    for (int r = 0; r < repeticoes; ++r) {
        TMedida comCliente;
        const QString nome = QStringLiteral("bancada-cliente-%1").arg(r);
        {
            QDBusConnection conexao = QDBusConnection::connectToBus(servico.Endereco, nome);
            TCliente cliente;
            bool ligado = conexao.connect(kNomeBarramento, kCaminhoPosto, kInterfacePosto,
                                          QStringLiteral("LinhaAbastecimento"), &cliente, SLOT(Linha(QString)))
                          && conexao.connect(kNomeBarramento, kCaminhoPosto, kInterfacePosto,
                                             QStringLiteral("AvisoAlterado"), &cliente, SLOT(Aviso(QString, QString)))
                          && conexao.connect(kNomeBarramento, kCaminhoPosto, kInterfacePosto, QStringLiteral("Mensagem"),
                                             &cliente, SLOT(Mensagem(QString)))
                          && conexao.connect(kNomeBarramento, kCaminhoPosto,
                                             QStringLiteral("org.freedesktop.DBus.Properties"),
                                             QStringLiteral("PropertiesChanged"), &cliente,
                                             SLOT(Alteradas(QString, QVariantMap, QStringList)));
            if (!ligado)
                throw EErro(QStringLiteral("signals not subscribed: ") + conexao.lastError().message());
            QTimer leitura;
            QObject::connect(&leitura, &QTimer::timeout, &cliente, [&] {
                QDBusMessage pedido = QDBusMessage::createMethodCall(
                    kNomeBarramento, kCaminhoPosto, QStringLiteral("org.freedesktop.DBus.Properties"),
                    QStringLiteral("GetAll"));
                pedido << kInterfacePosto;
                conexao.callWithCallback(pedido, &cliente, SLOT(Propriedades(QVariantMap)));
            });
            leitura.start(100);
            Pausa(2000); // the attachment's own traffic settles
            comCliente = mede();
            leitura.stop();
            respostas += cliente.Respostas;
            ouvidos += cliente.Ouvidos;
        }
        QDBusConnection::disconnectFromBus(nome);
        Pausa(2000);
        const TMedida semCliente = mede();
        for (const auto& [rotulo, medida] : {std::pair<QString, const TMedida*>{QStringLiteral("client"), &comCliente},
                                             std::pair<QString, const TMedida*>{QStringLiteral("none"), &semCliente}})
            blocos << QStringLiteral("%1 %2 B%3")
                          .arg(rotulo)
                          .arg(medida->Bytes)
                          .arg(medida->Arquivos.isEmpty()
                                   ? QString()
                                   : QStringLiteral(" (") + medida->Arquivos.join(QStringLiteral(", ")) + QLatin1Char(')'));
        arquivos += comCliente.Arquivos;
        arquivosSem += semCliente.Arquivos;
        total.Bytes += comCliente.Bytes;
        total.Tiques += comCliente.Tiques;
        totalSem.Bytes += semCliente.Bytes;
        totalSem.Tiques += semCliente.Tiques;
        comparacao.Acrescenta({comCliente.MsPorTique, comCliente.BytesPorTique},
                              {semCliente.MsPorTique, semCliente.BytesPorTique});
        processo.Acrescenta({comCliente.MsProcessoPorTique, 0}, {semCliente.MsProcessoPorTique, 0});
        cpu.Acrescenta({comCliente.MsCpuPorTique, 0}, {semCliente.MsCpuPorTique, 0});
    }
    if (respostas == 0)
        throw EErro(QStringLiteral("the client's property reads were never answered"));
    arquivos.removeDuplicates();
    arquivosSem.removeDuplicates();
    const double razao = comparacao.MedianaMs() / comparacao.MedianaMsBase();
    Linha("15", QStringLiteral("Service's idle tick, a client attached: engine thread's time a tick (on or waiting for a CPU)"),
          Ms(comparacao.MedianaMs()), Ms(comparacao.MedianaMsBase()) + QStringLiteral(" no client"),
          Razao(comparacao.MedianaMs(), comparacao.MedianaMsBase()), QStringLiteral("<= 1.1x"), razao <= 1.1);
    Linha("15", QStringLiteral("The same, the engine thread on a CPU only"), Ms(cpu.MedianaMs()),
          Ms(cpu.MedianaMsBase()) + QStringLiteral(" no client"), Razao(cpu.MedianaMs(), cpu.MedianaMsBase()),
          QStringLiteral("report"), true);
    Linha("15", QStringLiteral("Service's idle ticks, a client attached: bytes the service wrote (all its files)"),
          QStringLiteral("%1 B in %2 ticks").arg(total.Bytes).arg(total.Tiques),
          QStringLiteral("%1 B in %2 ticks, no client").arg(totalSem.Bytes).arg(totalSem.Tiques),
          QStringLiteral("%1 B more").arg(total.Bytes - totalSem.Bytes), QStringLiteral("0 B more"),
          total.Bytes <= totalSem.Bytes);
    Linha("15", QStringLiteral("Service's idle ticks, a client attached: station folder files written to"),
          arquivos.isEmpty() ? QStringLiteral("none") : arquivos.join(QStringLiteral(", ")),
          arquivosSem.isEmpty() ? QStringLiteral("none, no client") : arquivosSem.join(QStringLiteral(", ")),
          QStringLiteral("-"), QStringLiteral("none"), arquivos.isEmpty());
    Linha("15", QStringLiteral("The service's whole CPU time a tick, a client attached (the bus answers included)"),
          Ms(processo.MedianaMs()), Ms(processo.MedianaMsBase()) + QStringLiteral(" no client"),
          Razao(processo.MedianaMs(), processo.MedianaMsBase()), QStringLiteral("report"), true);
    Nota(QStringLiteral("Figure 15: blocks of %1 s (about one tick a second), %2 repetitions; the client read every "
                        "property %3 times and heard %4 signals. Written, block by block: %5.")
             .arg(segundos)
             .arg(repeticoes)
             .arg(respostas)
             .arg(ouvidos)
             .arg(blocos.join(QStringLiteral("; "))));
}

} // namespace

int main(int argc, char** argv)
try {
    TAplicacao aplicacao(argc, argv);
    const int repeticoes = Repeticoes(5);
    TServicoNoBarramento servico;
    servico.Inicia();
    // Idle first: nothing stored yet, nothing to read.
    MedeTiqueOcioso(servico, repeticoes);
    MedeChamada(servico, repeticoes);
    MedeLinhas(servico);
    return 0;
} catch (const std::exception& e) {
    Nota(QStringLiteral("bench_barramento failed: ") + MensagemDe(e));
    return 1;
}

#include "BenchBarramento.moc"
