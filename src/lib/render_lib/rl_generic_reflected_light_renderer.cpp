#include "lib/render_lib/rl_generic_reflected_light_renderer.h"

#include "lib/jolib/util/debug/call_trace.h"

void rl_reflected_light_renderer_clear()
{
    call_trace_append("rl_reflected_light_renderer_clear");
}

void rl_reflected_light_renderer_draw()
{
    call_trace_append("rl_reflected_light_renderer_draw");
}
