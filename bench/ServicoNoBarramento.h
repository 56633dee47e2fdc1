#pragma once
// The real linkor-servico on a station of its own and a private bus, for bench_barramento: what it
// tells systemd (ticks, ready), its standard output and the day's fueling log, each line stamped
// by a thread of this process as it comes.
#include "BarramentoTeste.h"
#include "Erro.h"
#include "Posto.h"
#include "SimuladorTeste.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Bancada {

inline qint64 AgoraNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs this thread's event loop until `pronto()` holds; false after `prazoMs`. The check runs on
// a 1 ms timer and after every event, so a slot is never held back by a sleep.
template <typename F>
bool Espera(F&& pronto, int prazoMs)
{
    if (pronto())
        return true;
    QEventLoop laco;
    QTimer olha;
    QObject::connect(&olha, &QTimer::timeout, &laco, [&] {
        if (pronto())
            laco.quit();
    });
    QTimer::singleShot(prazoMs, &laco, &QEventLoop::quit);
    olha.start(1);
    laco.exec();
    return pronto();
}

// A line of a /proc file of another process ("chave: valor"), as a number; -1 when absent.
inline qint64 CampoProc(const QString& caminho, const QByteArray& chave)
{
    QFile arquivo(caminho);
    if (!arquivo.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& linha : arquivo.readAll().split('\n'))
        if (linha.startsWith(chave + ':'))
            return linha.mid(chave.size() + 1).trimmed().toLongLong();
    return -1;
}

// The service on its station, on a bus of its own, with what it tells systemd and its standard
// output read by threads of this process as they come.
class TServicoNoBarramento {
public:
    QTemporaryDir Publica; // the bus's socket and configuration, the notification socket
    QTemporaryDir Pasta;   // the station folder
    QProcess Barramento;
    QString Endereco;
    TSimuladorTeste Simulador;
    QProcess Servico;

    std::atomic<int> Tiques{0}; // WATCHDOG=1: one after every tick
    std::atomic<bool> Pronto{false};

    struct TImpressa {
        QString Linha;
        qint64 Ns;
    };

    // Everything up, the service ready; raises what did not come up. (Not in the constructor, so
    // the destructor always gathers what was started.)
    void Inicia()
    {
        Endereco = IniciaBarramentoTeste(Publica.path(), Barramento);
        if (Endereco.isEmpty())
            throw EErro(QStringLiteral("dbus-daemon did not come up"));
        if (!Simulador.IniciaSimuladorNaPasta(Pasta.path()))
            throw EErro(QStringLiteral("concentrador-sim did not come up"));
        CriaBancoPosto(Pasta.filePath(QStringLiteral("POSTO.FDB")), true);
        QFile caminho(Pasta.filePath(QStringLiteral("Caminho.ini")));
        if (!caminho.open(QIODevice::WriteOnly)
            || caminho.write(("[DATABASEESTOQUE]\r\nCAMINHO=" + Pasta.filePath(QStringLiteral("POSTO.FDB"))
                              + "\r\nUSUARIO=SYSDBA\r\nSENHA=\r\n")
                                 .toUtf8())
                   < 0)
            throw EErro(QStringLiteral("Caminho.ini not written"));
        caminho.close();
        IniciaNotificacao();
        IniciaVigiaLog();
        IniciaServico();
        if (!Espera([this] { return Pronto.load(); }, 120000))
            throw EErro(QStringLiteral("linkor-servico did not report ready"));
    }

    ~TServicoNoBarramento()
    {
        if (Servico.state() != QProcess::NotRunning) {
            Servico.terminate();
            if (!Servico.waitForFinished(30000))
                Servico.kill();
            Servico.waitForFinished(5000);
        }
        FParar = true;
        if (FLeitorSaida.joinable())
            FLeitorSaida.join();
        if (FLeitorNotificacao.joinable())
            FLeitorNotificacao.join();
        if (FLeitorLog.joinable())
            FLeitorLog.join();
        if (FInotify >= 0)
            ::close(FInotify);
        if (FNotificacao >= 0)
            ::close(FNotificacao);
        Simulador.Simulador.terminate();
        Simulador.Simulador.waitForFinished(5000);
        Barramento.terminate();
        Barramento.waitForFinished(5000);
    }

    qint64 Pid() const { return Servico.processId(); }

    // The engine's thread of the service (named "motor").
    qint64 ThreadMotor() const
    {
        for (const QString& tid :
             QDir(QStringLiteral("/proc/%1/task").arg(Pid())).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile nome(QStringLiteral("/proc/%1/task/%2/comm").arg(Pid()).arg(tid));
            if (nome.open(QIODevice::ReadOnly) && nome.readAll().trimmed() == "motor")
                return tid.toLongLong();
        }
        throw EErro(QStringLiteral("the service's engine thread was not found"));
    }

    // Bytes the service caused to be written to storage (its embedded database engine included).
    qint64 BytesEscritos() const { return CampoProc(QStringLiteral("/proc/%1/io").arg(Pid()), "write_bytes"); }

    // The lines printed so far, each with the moment it was read; the lines the day's fueling log
    // took, each with the moment the file grew.
    std::vector<TImpressa> Impressas()
    {
        std::lock_guard trava(FMutex);
        return FImpressas;
    }
    size_t QuantasImpressas()
    {
        std::lock_guard trava(FMutex);
        return FImpressas.size();
    }
    std::vector<TImpressa> Gravadas()
    {
        std::lock_guard trava(FMutex);
        return FGravadas;
    }
    // The station folder's files written since the last call.
    QStringList Modificados()
    {
        std::lock_guard trava(FMutex);
        QStringList nomes(FModificados.cbegin(), FModificados.cend());
        FModificados.clear();
        nomes.sort();
        return nomes;
    }

private:
    int FNotificacao = -1;
    std::atomic<bool> FParar{false};
    std::thread FLeitorSaida;
    std::thread FLeitorNotificacao;
    std::mutex FMutex;
    std::vector<TImpressa> FImpressas;
    std::vector<TImpressa> FGravadas;
    QSet<QString> FModificados;
    int FInotify = -1;
    std::thread FLeitorLog;

    // The socket the service's notifications come to, as systemd's would; read on a thread of its
    // own, since the service drops what a full socket would not take.
    void IniciaNotificacao()
    {
        FNotificacao = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un endereco{};
        endereco.sun_family = AF_UNIX;
        const QByteArray caminho = QFile::encodeName(Publica.filePath(QStringLiteral("notifica")));
        if (FNotificacao < 0 || static_cast<size_t>(caminho.size()) >= sizeof endereco.sun_path)
            throw EErro(QStringLiteral("notification socket not made"));
        std::memcpy(endereco.sun_path, caminho.constData(), static_cast<size_t>(caminho.size()));
        if (::bind(FNotificacao, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco) != 0)
            throw EErro(QStringLiteral("notification socket not bound"));
        FLeitorNotificacao = std::thread([this] {
            char mensagem[4096];
            while (!FParar) {
                pollfd espera{FNotificacao, POLLIN, 0};
                if (::poll(&espera, 1, 100) <= 0)
                    continue;
                const ssize_t n = ::recv(FNotificacao, mensagem, sizeof mensagem, MSG_DONTWAIT);
                if (n <= 0)
                    continue;
                const QByteArray texto(mensagem, n);
                if (texto == "WATCHDOG=1")
                    ++Tiques;
                else if (texto.startsWith("READY=1"))
                    Pronto = true;
            }
        });
    }

    // The engine appends a fueling's line to the day's log right after its commit, before anything
    // else hears of it: the folder is watched (inotify) on a thread of its own, which reads what the
    // file took and stamps each new line with the moment the file grew.
    void IniciaVigiaLog()
    {
        FInotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (FInotify < 0 || ::inotify_add_watch(FInotify, QFile::encodeName(Pasta.path()).constData(), IN_MODIFY) < 0)
            throw EErro(QStringLiteral("the station folder cannot be watched"));
        FLeitorLog = std::thread([this] {
            QHash<QString, qint64> lidos; // how far each log was read
            QHash<QString, QByteArray> pendentes;
            alignas(inotify_event) char eventos[8192];
            while (!FParar) {
                pollfd espera{FInotify, POLLIN, 0};
                if (::poll(&espera, 1, 100) <= 0)
                    continue;
                const ssize_t n = ::read(FInotify, eventos, sizeof eventos);
                const qint64 agora = AgoraNs();
                QSet<QString> nomes;
                for (ssize_t i = 0; i < n;) {
                    const auto* evento = reinterpret_cast<const inotify_event*>(eventos + i);
                    if (evento->len > 0 && std::strncmp(evento->name, "LogLinkor", 9) == 0)
                        nomes << QString::fromLocal8Bit(evento->name);
                    if (evento->len > 0) {
                        std::lock_guard trava(FMutex);
                        FModificados << QString::fromLocal8Bit(evento->name);
                    }
                    i += static_cast<ssize_t>(sizeof(inotify_event) + evento->len);
                }
                for (const QString& nome : nomes) {
                    QFile arquivo(Pasta.filePath(nome));
                    if (!arquivo.open(QIODevice::ReadOnly) || !arquivo.seek(lidos.value(nome)))
                        continue;
                    const QByteArray novo = arquivo.readAll();
                    lidos[nome] += novo.size();
                    QByteArray& pendente = pendentes[nome];
                    pendente += novo;
                    qsizetype fim;
                    while ((fim = pendente.indexOf('\n')) >= 0) {
                        QByteArray linha = pendente.left(fim);
                        pendente.remove(0, fim + 1);
                        if (linha.endsWith('\r'))
                            linha.chop(1);
                        std::lock_guard trava(FMutex);
                        FGravadas.push_back({QString::fromUtf8(linha), agora});
                    }
                }
            }
        });
    }

    // The service's standard output goes to a pipe this process reads on a thread of its own, which
    // stamps each line as it arrives.
    void IniciaServico()
    {
        int tubo[2];
        if (::pipe2(tubo, O_CLOEXEC) != 0)
            throw EErro(QStringLiteral("pipe not made"));
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("COMPANYTEC_PORTA1"), Simulador.Link);
        ambiente.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), Endereco);
        ambiente.insert(QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8"));
        ambiente.insert(QStringLiteral("NOTIFY_SOCKET"), Publica.filePath(QStringLiteral("notifica")));
        Servico.setProcessEnvironment(ambiente);
        Servico.setWorkingDirectory(Pasta.path());
        Servico.setStandardOutputFile(QProcess::nullDevice());
        Servico.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const pid_t pai = ::getpid();
        const int escrita = tubo[1];
        Servico.setChildProcessModifier([pai, escrita] {
            ::dup2(escrita, STDOUT_FILENO); // over the null device; dup2 leaves it open across exec
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != pai)
                ::_exit(127);
        });
        Servico.start(Executavel(QStringLiteral("linkor-servico")), {QStringLiteral("--posto"), Pasta.path()});
        ::close(tubo[1]);
        if (!Servico.waitForStarted(5000)) {
            ::close(tubo[0]);
            throw EErro(QStringLiteral("linkor-servico did not start"));
        }
        FLeitorSaida = std::thread([this, leitura = tubo[0]] {
            QByteArray pendente;
            char bloco[8192];
            for (;;) {
                const ssize_t n = ::read(leitura, bloco, sizeof bloco);
                if (n <= 0)
                    break; // the service ended
                const qint64 agora = AgoraNs();
                pendente.append(bloco, n);
                qsizetype fim;
                while ((fim = pendente.indexOf('\n')) >= 0) {
                    const QString linha = QString::fromUtf8(pendente.left(fim));
                    pendente.remove(0, fim + 1);
                    std::lock_guard trava(FMutex);
                    FImpressas.push_back({linha, agora});
                }
            }
            ::close(leitura);
        });
    }
};

} // namespace Bancada
