#include "lib/render_lib/rl_skin_bone_pools.h"

#include "lib/jolib/util/debug/call_trace.h"

void rl_skin_bone_pools_init()
{
    call_trace_append("rl_skin_bone_pools_init");
}
