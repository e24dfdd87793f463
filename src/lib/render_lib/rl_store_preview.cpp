#include "lib/render_lib/rl_store_preview.h"

#include <atomic>

namespace {

std::atomic<bool> g_store_preview{false};

}  // namespace

bool store_preview_flag()
{
    return g_store_preview.load(std::memory_order_acquire);
}

void store_preview_set_flag(bool on)
{
    g_store_preview.store(on, std::memory_order_release);
}
