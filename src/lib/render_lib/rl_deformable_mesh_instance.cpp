#include "lib/render_lib/rl_deformable_mesh_instance.h"

rl_deformable_mesh_instance* rl_deformable_mesh_instance_create()
{
    return rl_factory_create<rl_deformable_mesh_instance>(rl_deformable_mesh_instance::registration());
}
