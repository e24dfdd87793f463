#include "lib/render_lib/rl_prepare_lights.h"

#include "lib/jolib/util/debug/call_trace.h"

void rl_prepare_lights(rl_scene_renderer*)
{
    call_trace_append("rl_prepare_lights");
}
