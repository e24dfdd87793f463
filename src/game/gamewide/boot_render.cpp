#include "game/gamewide/boot_render.h"

#include <atomic>

namespace {

// Plain values written by one thread and read by the other: relaxed atomics
// give the same values without a data race.
std::atomic<float> g_boot_progress{0.0f};
std::atomic<bool> g_boot_flags[BOOT_FLAG_COUNT];

}  // namespace

float boot_progress_get()
{
    return g_boot_progress.load(std::memory_order_relaxed);
}

void boot_progress_set(float progress)
{
    g_boot_progress.store(progress, std::memory_order_relaxed);
}

bool boot_flag_get(boot_flag flag)
{
    return g_boot_flags[flag].load(std::memory_order_relaxed);
}

void boot_flag_set(boot_flag flag, bool value)
{
    g_boot_flags[flag].store(value, std::memory_order_relaxed);
}

void boot_shared_reset()
{
    boot_progress_set(0.0f);
    for (auto& flag : g_boot_flags) {
        flag.store(false, std::memory_order_relaxed);
    }
}
