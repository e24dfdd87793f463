#include "lib/render_lib/rl_skin_bone_pools.h"

#include "lib/render_lib/rl_trace.h"

void rl_skin_bone_pools_init()
{
    rl_trace_call("rl_skin_bone_pools_init");
}
