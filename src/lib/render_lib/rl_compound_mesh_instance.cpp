#include "lib/render_lib/rl_compound_mesh_instance.h"

rl_compound_mesh_instance* rl_compound_mesh_instance_create()
{
    return rl_factory_create<rl_compound_mesh_instance>(rl_compound_mesh_instance::registration());
}

void rl_compound_mesh_instance::set_material_map(const rl_material_map* map)
{
    if (map == nullptr) {
        return;
    }
    material_map = map;
    rl_renderable_instance::set_material_map(map);
}
