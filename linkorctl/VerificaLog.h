#pragma once
// linkorctl verifica-log: checks LogOperacoes' chain locally, without the bus.
#include <QStringList>

// Prints the verdict and returns the exit code: 0 intact, 1 the chain breaks, 2 wrong use, 3 the
// file cannot be read.
int VerificaLog(const QStringList& argumentos);
