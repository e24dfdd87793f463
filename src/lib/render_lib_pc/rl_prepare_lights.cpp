#include "lib/render_lib_pc/rl_prepare_lights.h"

#include "lib/render_lib/rl_trace.h"

void rl_prepare_lights(rl_scene_renderer*)
{
    rl_trace_call("rl_prepare_lights");
}
