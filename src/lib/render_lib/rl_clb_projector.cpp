#include "lib/render_lib/rl_clb_projector.h"

#include "lib/jolib/util/debug/call_trace.h"

void rl_clb_projector_load_shaders()
{
    call_trace_append("rl_clb_projector_load_shaders");
}
