#include "lib/render_lib/rl_clone_mesh_pool.h"

rl_clone_mesh_pool* rl_clone_mesh_pool_create()
{
    return rl_factory_create<rl_clone_mesh_pool>(rl_clone_mesh_pool::registration());
}
