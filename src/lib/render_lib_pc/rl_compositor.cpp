#include "lib/render_lib_pc/rl_compositor.h"

#include "lib/render_lib/rl_trace.h"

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
