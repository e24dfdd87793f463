#include "lib/render_lib_pc/rl_generic_terrain_renderer.h"

#include "lib/render_lib/rl_trace.h"

void rl_generic_terrain_renderer_init() {}

void rl_terrain_renderer_view_step()
{
    rl_trace_call("rl_terrain_renderer_view_step");
}

void rl_undergrowth_renderer_view_step()
{
    rl_trace_call("rl_undergrowth_renderer_view_step");
}
