#include "game/gamewide/stream_holds.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_stream_holds{0};

}  // namespace

void world_stream_hold_set(bool set, uint32_t bit)
{
    if (bit >= 32) {
        return;
    }
    const uint32_t mask = 1u << bit;
    if (set) {
        g_stream_holds.fetch_or(mask, std::memory_order_relaxed);
    } else {
        g_stream_holds.fetch_and(~mask, std::memory_order_relaxed);
    }
}

bool world_stream_held()
{
    return g_stream_holds.load(std::memory_order_relaxed) != 0;
}

void world_stream_hold0_set(bool set)
{
    world_stream_hold_set(set, WORLD_STREAM_HOLD_MEMORY);
}
