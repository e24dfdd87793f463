#include "lib/render_lib/rl_compound_mesh_instance.h"

rl_compound_mesh_instance* rl_compound_mesh_instance_create()
{
    return rl_factory_create<rl_compound_mesh_instance>(rl_compound_mesh_instance::registration());
}
