#include "lib/render_lib/rl_gpu_vis.h"

#include "lib/render_lib/rl_trace.h"

void rl_gpu_vis_init()
{
    rl_trace_call("rl_gpu_vis_init");
}

bool rl_gpu_vis_readback_pending()
{
    return false;
}

void rl_gpu_vis_readback()
{
    rl_trace_call("rl_gpu_vis_readback");
}
