#include "lib/render_lib/rl_material_map.h"

rl_material_map* rl_material_map_create()
{
    return rl_factory_create<rl_material_map>(rl_material_map::registration());
}
