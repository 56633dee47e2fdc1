#pragma once
// The engine's progress as a count that every finished step moves (a library call, a tick, a turn
// of the engine's own event loop). The service's watchdog is fed while the count moves, so a long
// legitimate job keeps the service alive, and an engine stuck in one call starves it.
#include <atomic>
#include <cstdint>

inline std::atomic<std::uint64_t>& ContadorProgresso()
{
    static std::atomic<std::uint64_t> contador{0};
    return contador;
}

inline void MarcaProgresso()
{
    ContadorProgresso().fetch_add(1, std::memory_order_relaxed);
}

inline std::uint64_t Progresso()
{
    return ContadorProgresso().load(std::memory_order_relaxed);
}
