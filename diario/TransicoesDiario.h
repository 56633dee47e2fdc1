#pragma once
// The journal's states and the only changes allowed between them, in one table. Every change
// TDiario makes is one conditional statement on the states this table lets it leave, so a change
// asked from a state that is no longer current (the engine and the technician's tool work on the
// same file) changes nothing.
#include <array>
#include <utility>

enum class TEstadoEntrada {
    Aguardando, // read, not yet in MvAbast
    Gravado,    // stored: Sequencia, DataGravada, CodBico and HoraGravada say where
    Retido,     // the station database refused it, or its nozzle is unknown: waits for a technician
    Descartado, // not a sale to store (zero litres or price, no fueling flag), or discarded by a technician
    Repetido,   // the same bytes as an earlier entry (delivered again): never forwarded
};

// Where an entry stands for the table: its state, with a stored entry that went missing from
// MvAbast apart (the file keeps it as "gravado" with its flag).
enum class TSituacaoEntrada { Aguardando, Gravado, Sumido, Retido, Descartado, Repetido };

constexpr TSituacaoEntrada SituacaoDe(TEstadoEntrada estado, bool sumido)
{
    switch (estado) {
    case TEstadoEntrada::Aguardando:
        return TSituacaoEntrada::Aguardando;
    case TEstadoEntrada::Gravado:
        return sumido ? TSituacaoEntrada::Sumido : TSituacaoEntrada::Gravado;
    case TEstadoEntrada::Retido:
        return TSituacaoEntrada::Retido;
    case TEstadoEntrada::Descartado:
        return TSituacaoEntrada::Descartado;
    case TEstadoEntrada::Repetido:
        return TSituacaoEntrada::Repetido;
    }
    return TSituacaoEntrada::Retido;
}

constexpr TEstadoEntrada EstadoDe(TSituacaoEntrada situacao)
{
    switch (situacao) {
    case TSituacaoEntrada::Aguardando:
        return TEstadoEntrada::Aguardando;
    case TSituacaoEntrada::Gravado:
    case TSituacaoEntrada::Sumido:
        return TEstadoEntrada::Gravado;
    case TSituacaoEntrada::Retido:
        return TEstadoEntrada::Retido;
    case TSituacaoEntrada::Descartado:
        return TEstadoEntrada::Descartado;
    case TSituacaoEntrada::Repetido:
        return TEstadoEntrada::Repetido;
    }
    return TEstadoEntrada::Retido;
}

inline constexpr std::array kSituacoesEntrada{TSituacaoEntrada::Aguardando, TSituacaoEntrada::Gravado,
                                              TSituacaoEntrada::Sumido,     TSituacaoEntrada::Retido,
                                              TSituacaoEntrada::Descartado, TSituacaoEntrada::Repetido};

// Every change an entry may go through; anything else is refused. An entry begins waiting, or
// repeated (the same bytes again); discarded and repeated entries never change again.
inline constexpr std::array<std::pair<TSituacaoEntrada, TSituacaoEntrada>, 13> kTransicoesDiario{{
    // A failed attempt for a reason of the database's own: it keeps waiting, with the reason.
    {TSituacaoEntrada::Aguardando, TSituacaoEntrada::Aguardando},
    {TSituacaoEntrada::Aguardando, TSituacaoEntrada::Gravado},
    {TSituacaoEntrada::Aguardando, TSituacaoEntrada::Retido},
    // Not a sale (zero litres, no fueling flag), or a technician's discard.
    {TSituacaoEntrada::Aguardando, TSituacaoEntrada::Descartado},
    // Held entries are tried again: stored, held again (perhaps for another reason), found to be
    // no sale; a technician discards one or sends it back to waiting.
    {TSituacaoEntrada::Retido, TSituacaoEntrada::Gravado},
    {TSituacaoEntrada::Retido, TSituacaoEntrada::Retido},
    {TSituacaoEntrada::Retido, TSituacaoEntrada::Descartado},
    {TSituacaoEntrada::Retido, TSituacaoEntrada::Aguardando},
    // The daily check no longer finds the row in MvAbast.
    {TSituacaoEntrada::Gravado, TSituacaoEntrada::Sumido},
    // A missing one captured again by the operator is stored, or held, again; a technician sends it
    // back to waiting or discards it (deleted on purpose).
    {TSituacaoEntrada::Sumido, TSituacaoEntrada::Gravado},
    {TSituacaoEntrada::Sumido, TSituacaoEntrada::Retido},
    {TSituacaoEntrada::Sumido, TSituacaoEntrada::Aguardando},
    {TSituacaoEntrada::Sumido, TSituacaoEntrada::Descartado},
}};

// Beside the table: an entry the forwarder claimed (its row being committed, or committed with the
// mark not yet written when the program stopped) is changed only by the forwarder; a technician's
// discard or resend of it is refused until an attempt finds out whether the row is in MvAbast.

constexpr bool TransicaoPermitida(TSituacaoEntrada de, TSituacaoEntrada para)
{
    for (const auto& [origem, destino] : kTransicoesDiario)
        if (origem == de && destino == para)
            return true;
    return false;
}

// A stored sale is never discarded nor sent again while MvAbast holds it.
static_assert(!TransicaoPermitida(TSituacaoEntrada::Gravado, TSituacaoEntrada::Descartado));
static_assert(!TransicaoPermitida(TSituacaoEntrada::Gravado, TSituacaoEntrada::Aguardando));
static_assert(!TransicaoPermitida(TSituacaoEntrada::Descartado, TSituacaoEntrada::Gravado));
