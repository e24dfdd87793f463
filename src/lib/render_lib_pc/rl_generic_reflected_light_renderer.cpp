#include "lib/render_lib_pc/rl_generic_reflected_light_renderer.h"

#include "lib/render_lib/rl_trace.h"

void rl_reflected_light_renderer_clear()
{
    rl_trace_call("rl_reflected_light_renderer_clear");
}

void rl_reflected_light_renderer_draw()
{
    rl_trace_call("rl_reflected_light_renderer_draw");
}
