#include "lib/render_lib/rl_tree_instance.h"

rl_tree_instance* rl_tree_instance_create()
{
    return rl_factory_create<rl_tree_instance>(rl_tree_instance::registration());
}
