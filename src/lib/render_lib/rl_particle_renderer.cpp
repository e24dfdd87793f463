#include "lib/render_lib/rl_particle_renderer.h"

#include "lib/jolib/util/debug/call_trace.h"

rl_particle_renderer* rl_particle_renderer_create()
{
    call_trace_append("rl_particle_renderer_create");
    return rl_singleton_create<rl_particle_renderer>(16);
}

void rl_particle_renderer_reset_pools()
{
    call_trace_append("rl_particle_renderer_reset_pools");
}

void rl_particle_renderer::initialise()
{
    call_trace_append("rl_particle_renderer::initialise");
}

void rl_particle_renderer_view_setup()
{
    if (rl_particle_renderer::instance() == nullptr) {
        rl_particle_renderer_create();
    }
    call_trace_append("rl_particle_renderer_view_setup");
}

void particle_renderables_prepare() {}
