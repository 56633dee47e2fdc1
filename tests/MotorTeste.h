#pragma once
// What the engine's thread owns (the poll timer, the cycle's state) is touched only there: these run
// a step on that thread, between its ticks, and wait for its end.
#include "Linkor.h"
#include "Motor.h"

#include <QTest>

#include <functional>

// `janela` holds the engine (`Motor()`) and receives the step's end.
template <class TJanela>
bool NoMotor(TJanela& janela, const std::function<void(TLinkor&)>& trabalho)
{
    bool pronto = false;
    QString falha;
    janela.Motor().Executa(
        &janela, [&](TLinkor& linkor, const TRetorno&) { trabalho(linkor); },
        [&](const QString& erro) {
            falha = erro;
            pronto = true;
        });
    if (!QTest::qWaitFor([&] { return pronto; }, 20000) || !falha.isEmpty()) {
        qWarning("job failed: %s", qPrintable(falha));
        return false;
    }
    return true;
}

// Whether polling is on. The timer is off while a tick runs, so it is asked between ticks: read
// from here, a short interval would often find it off.
template <class TJanela>
bool LeituraAtiva(TJanela& janela)
{
    bool ativa = false;
    return NoMotor(janela, [&](TLinkor& linkor) { ativa = linkor.Ciclo().LeituraAtiva(); }) && ativa;
}
