#include "lib/render_lib/rl_clb_projector.h"

#include "lib/render_lib/rl_trace.h"

void rl_clb_projector_load_shaders()
{
    rl_trace_call("rl_clb_projector_load_shaders");
}
