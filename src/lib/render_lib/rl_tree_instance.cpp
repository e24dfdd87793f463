#include "lib/render_lib/rl_tree_instance.h"

#include "lib/render_lib/rl_trace.h"

rl_tree_instance* rl_tree_instance_create()
{
    return rl_factory_create<rl_tree_instance>(rl_tree_instance::registration());
}

void rl_tree_instance_frame_update(rl_tree_instance*)
{
    rl_trace_call("rl_tree_instance_frame_update");
}
