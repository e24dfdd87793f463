#include "lib/render_lib_pc/rl_compositor.h"

#include <atomic>

#include "lib/render_lib/rl_trace.h"

namespace {

std::atomic<int32_t> g_full_screen_quads{0};
std::atomic<int32_t> g_scaled_copies{0};

}  // namespace

rl_compositor* rl_compositor_get()
{
    rl_compositor* compositor = rl_compositor::instance();
    if (compositor == nullptr) {
        compositor = rl_singleton_create<rl_compositor>(8);
    }
    return compositor;
}

void rl_compositor_startup()
{
    rl_trace_call("rl_compositor_startup");
    if (rl_compositor* compositor = rl_compositor_get()) {
        compositor->init();
    }
}

void rl_compositor_draw_full_screen_quad(int32_t)
{
    rl_trace_call("rl_compositor_draw_full_screen_quad");
    g_full_screen_quads.fetch_add(1, std::memory_order_relaxed);
}

int32_t rl_compositor_full_screen_quads()
{
    return g_full_screen_quads.load(std::memory_order_relaxed);
}

void rl_compositor_scaled_copy(int32_t, int32_t, int32_t, int32_t, int32_t, bool)
{
    rl_trace_call("rl_compositor_scaled_copy");
    g_scaled_copies.fetch_add(1, std::memory_order_relaxed);
}

int32_t rl_compositor_scaled_copies()
{
    return g_scaled_copies.load(std::memory_order_relaxed);
}
