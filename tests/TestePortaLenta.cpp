// The wait our library learns from a slow serial line: it grows from a late answer, shrinks again
// once the line answers sooner, and never below what the line still needs. The device is played
// on the other end of a pseudo-terminal, answering each request after a set delay.
#include "Porta.h"

#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

namespace {

// The device: answers every request it reads, `Atraso` milliseconds later.
class TDispositivoLento {
public:
    std::atomic<int> Atraso{0};
    std::string Caminho;

    bool Inicia()
    {
        int escravo = -1;
        char nome[256] = {};
        if (::openpty(&FMestre, &escravo, nome, nullptr, nullptr) != 0)
            return false;
        // The port opens its own descriptor on the name; this one keeps the terminal up meanwhile.
        FEscravo = escravo;
        Caminho = nome;
        ::fcntl(FMestre, F_SETFL, ::fcntl(FMestre, F_GETFL) | O_NONBLOCK);
        FLinha = std::thread([this] { Atende(); });
        return true;
    }
    ~TDispositivoLento()
    {
        FFim = true;
        if (FLinha.joinable())
            FLinha.join();
        if (FMestre >= 0)
            ::close(FMestre);
        if (FEscravo >= 0)
            ::close(FEscravo);
    }

private:
    // Each request answered `Atraso` after it came, whatever is still being waited on.
    void Atende()
    {
        using Relogio = std::chrono::steady_clock;
        Protocolo::TLeitorQuadros leitor;
        std::deque<std::pair<Relogio::time_point, Protocolo::TQuadro>> devidas;
        while (!FFim) {
            int resto = 50;
            if (!devidas.empty())
                resto = int(std::clamp<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      devidas.front().first - Relogio::now())
                                                      .count(),
                                                  0, 50));
            pollfd espera{FMestre, POLLIN, 0};
            if (::poll(&espera, 1, resto) > 0) {
                std::uint8_t bytes[512];
                const ssize_t n = ::read(FMestre, bytes, sizeof bytes);
                if (n > 0)
                    leitor.Acrescenta(bytes, static_cast<std::size_t>(n));
                while (auto pedido = leitor.ExtraiQuadro())
                    devidas.emplace_back(Relogio::now() + std::chrono::milliseconds(Atraso.load()), *pedido);
            }
            while (!devidas.empty() && devidas.front().first <= Relogio::now()) {
                const Protocolo::TQuadro& pedido = devidas.front().second;
                const Protocolo::TBytes resposta = Protocolo::MontaQuadro(
                    {pedido.Numero, std::uint8_t(pedido.Comando | Protocolo::Resposta), {}});
                if (::write(FMestre, resposta.data(), resposta.size()) < 0 && errno != EAGAIN)
                    return;
                devidas.pop_front();
            }
        }
    }

    int FMestre = -1;
    int FEscravo = -1;
    std::atomic<bool> FFim{false};
    std::thread FLinha;
};

constexpr int kEsperaMs = 1000; // the caller's own wait for each answer
constexpr std::uint8_t kComando = 0x10;

} // namespace

class TestePortaLenta : public QObject {
    Q_OBJECT

private slots:
    // Slow past the caller's wait, then `depois`: a line that recovered forgets what it learnt
    // within a few dozen exchanges, one still slow keeps at least what it needs, and neither
    // loses an answer once learnt.
    void EsperaAprendidaVoltaQuandoALinhaMelhora_data()
    {
        QTest::addColumn<int>("depois");        // the line's delay once learnt
        QTest::addColumn<int>("trocas");        // exchanges made at that delay
        QTest::addColumn<int>("minimo");        // the learnt wait at least, after them
        QTest::addColumn<int>("maximo");        // and at most (-1: no more than it had learnt)
        QTest::newRow("recuperada") << 0 << 30 << 0 << 0;
        // What an answer needs: its delay and a quarter, and 100 ms. How much more a loaded machine
        // adds is not this test's business: the wait only has to come down, never below the need.
        QTest::newRow("ainda lenta") << 1300 << 4 << 1300 * 5 / 4 + 100 << -1;
        QTest::newRow("mais lenta ainda") << 1700 << 3 << 1700 * 5 / 4 + 100 << -1;
    }
    void EsperaAprendidaVoltaQuandoALinhaMelhora()
    {
        QFETCH(int, depois);
        QFETCH(int, trocas);
        QFETCH(int, minimo);
        QFETCH(int, maximo);
        TDispositivoLento dispositivo;
        QVERIFY(dispositivo.Inicia());
        TPorta porta;
        QVERIFY(porta.Abre(dispositivo.Caminho));
        // 1700 ms to answer: the first request goes unanswered, its late answer teaches the wait.
        dispositivo.Atraso = 1700;
        QVERIFY(!porta.Troca(kComando, {}, kEsperaMs));
        QVERIFY(porta.Troca(kComando, {}, kEsperaMs));
        const int aprendida = porta.EsperaAprendida();
        QVERIFY2(aprendida >= 1700 && aprendida <= TPorta::kEsperaMaximaMs, qPrintable(QString::number(aprendida)));

        dispositivo.Atraso = depois;
        int anterior = aprendida;
        for (int i = 0; i < trocas; ++i) {
            QVERIFY2(porta.Troca(kComando, {}, kEsperaMs), qPrintable(QString("troca %1").arg(i)));
            // Coming down only: an answer in time never makes it grow.
            QVERIFY(porta.EsperaAprendida() <= anterior);
            anterior = porta.EsperaAprendida();
        }
        QVERIFY2(porta.EsperaAprendida() >= minimo && porta.EsperaAprendida() <= (maximo < 0 ? aprendida : maximo),
                 qPrintable(QString::number(porta.EsperaAprendida())));
    }
};

QTEST_GUILESS_MAIN(TestePortaLenta)
#include "TestePortaLenta.moc"
