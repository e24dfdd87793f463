#include "lib/render_lib/rl_fp_kdtree.h"

rl_fp_kdtree* rl_fp_kdtree_create()
{
    return rl_factory_create<rl_fp_kdtree>(rl_fp_kdtree::registration());
}
