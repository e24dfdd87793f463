#include "lib/render_lib/rl_mesh_instance.h"

rl_mesh_instance* rl_mesh_instance_alloc()
{
    return rl_factory_create<rl_mesh_instance>(rl_mesh_instance::registration());
}
