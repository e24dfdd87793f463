#include "lib/render_lib/rl_tree_instance.h"

#include "lib/jolib/util/debug/call_trace.h"

rl_tree_instance* rl_tree_instance_create()
{
    return rl_factory_create<rl_tree_instance>(rl_tree_instance::registration());
}

void rl_tree_instance_frame_update(rl_tree_instance*)
{
    call_trace_append("rl_tree_instance_frame_update");
}
