#pragma once
// What a member of the station's group can plant where Linkor opens a file: a named pipe, a link,
// a folder, a device node, a file of another user. And a guard for the pipe: code that waits on it
// is released after a bounded time instead of hanging the test, and the test learns it waited.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The kinds a test table names; "dispositivo" and "outro dono" need root.
inline QStringList TiposPlantados(bool comRoot = ::geteuid() == 0)
{
    QStringList tipos{"fifo", "link", "link pendente", "pasta"};
    if (comRoot)
        tipos << "dispositivo" << "outro dono";
    return tipos;
}

// Puts a `tipo` at `caminho`; `alvo` is what a link points at. False when it could not be made.
inline bool PlantaArquivo(const QString& caminho, const QString& tipo, const QString& alvo = "/etc/hostname")
{
    const QByteArray nome = QFile::encodeName(caminho);
    if (tipo == "fifo")
        return ::mkfifo(nome.constData(), 0660) == 0;
    if (tipo == "link")
        return QFile::link(alvo, caminho);
    if (tipo == "link pendente")
        return QFile::link(caminho + ".ainda-nao-existe", caminho);
    if (tipo == "pasta")
        return ::mkdir(nome.constData(), 0770) == 0;
    if (tipo == "dispositivo") // what /dev/null is: every read ends at once, every write vanishes
        return ::mknod(nome.constData(), S_IFCHR | 0660, makedev(1, 3)) == 0;
    if (tipo == "outro dono") { // a plain file of nobody's
        QFile f(caminho);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("[DATABASEESTOQUE]\r\nCAMINHO=/outro/banco.fdb\r\n[POSTO]\r\nUSA_FID=S\r\n");
        f.close();
        return ::chown(nome.constData(), 65534, 65534) == 0;
    }
    return false;
}

// The reason Linkor gives for each kind (the end of "O arquivo ... <motivo>").
inline QString MotivoPlantado(const QString& tipo)
{
    if (tipo == "fifo")
        return "não é um arquivo comum (é um pipe nomeado)";
    if (tipo == "link" || tipo == "link pendente")
        return "é um link simbólico, e o Linkor não segue links na pasta do posto";
    if (tipo == "pasta")
        return "não é um arquivo comum (é uma pasta)";
    if (tipo == "dispositivo")
        return "não é um arquivo comum (é um dispositivo)";
    return "pertence ao usuário nobody";
}

// While it lives, a pipe at `fifo` is opened from both ends once `prazoMs` has passed, so that an
// open or a read waiting on it returns. Esperou() tells whether that was needed: the code under
// test waited on the pipe.
class TGuardaFifo {
public:
    explicit TGuardaFifo(const QString& fifo, int prazoMs = 10000) : FNome(QFile::encodeName(fifo))
    {
        FLinha = std::thread([this, prazoMs] {
            std::unique_lock trava(FTrava);
            if (FSinal.wait_for(trava, std::chrono::milliseconds(prazoMs), [this] { return FFim; }))
                return;
            FEsperou = true;
            while (!FFim) {
                trava.unlock();
                Destrava();
                trava.lock();
                FSinal.wait_for(trava, std::chrono::milliseconds(50), [this] { return FFim; });
            }
        });
    }
    ~TGuardaFifo() { Esperou(); }
    TGuardaFifo(const TGuardaFifo&) = delete;
    TGuardaFifo& operator=(const TGuardaFifo&) = delete;

    // Ends the guard; true when something waited on the pipe past the bound.
    bool Esperou()
    {
        {
            std::lock_guard trava(FTrava);
            FFim = true;
        }
        FSinal.notify_all();
        if (FLinha.joinable())
            FLinha.join();
        return FEsperou;
    }

private:
    void Destrava()
    {
        // A reader blocked in open gets a writer that closes at once (end of file), a writer
        // blocked in open gets a reader that drains what it wrote.
        const int escrita = ::open(FNome.constData(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (escrita >= 0)
            ::close(escrita);
        const int leitura = ::open(FNome.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (leitura >= 0) {
            char resto[4096];
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (::read(leitura, resto, sizeof resto) > 0) {
            }
            ::close(leitura);
        }
    }

    QByteArray FNome;
    std::mutex FTrava;
    std::condition_variable FSinal;
    bool FFim = false;
    std::atomic<bool> FEsperou{false};
    std::thread FLinha;
};
