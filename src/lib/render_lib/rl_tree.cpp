#include "lib/render_lib/rl_tree.h"

rl_tree* rl_tree_create()
{
    return rl_factory_create<rl_tree>(rl_tree::registration());
}
