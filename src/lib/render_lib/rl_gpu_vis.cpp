#include "lib/render_lib/rl_gpu_vis.h"

#include "lib/jolib/util/debug/call_trace.h"

void rl_gpu_vis_init()
{
    call_trace_append("rl_gpu_vis_init");
}

bool rl_gpu_vis_readback_pending()
{
    return false;
}

void rl_gpu_vis_readback()
{
    call_trace_append("rl_gpu_vis_readback");
}
