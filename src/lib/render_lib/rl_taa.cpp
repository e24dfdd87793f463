#include "lib/render_lib/rl_taa.h"

#include <atomic>

namespace {

std::atomic<bool> g_jitter{false};

}  // namespace

bool rl_taa_jitter_enabled()
{
    return g_jitter.load(std::memory_order_relaxed);
}

void rl_taa_set_jitter_enabled(bool enabled)
{
    g_jitter.store(enabled, std::memory_order_relaxed);
}
