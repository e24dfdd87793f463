#include "game/multi/multi_core/multi_clock.h"

#include <atomic>

#include "lib/jolib/util/time/time_source.h"

namespace {

uint32_t system_ms()
{
    return static_cast<uint32_t>(time_source_ms());
}

std::atomic<multi_clock_fn> g_clock{&system_ms};

}  // namespace

uint32_t multi_now_ms()
{
    return g_clock.load(std::memory_order_relaxed)();
}

void multi_clock_set(multi_clock_fn clock)
{
    g_clock.store(clock != nullptr ? clock : &system_ms, std::memory_order_relaxed);
}
