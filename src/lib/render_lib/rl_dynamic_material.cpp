#include "lib/render_lib/rl_dynamic_material.h"

rl_dynamic_material* rl_dynamic_material_alloc()
{
    return rl_factory_create<rl_dynamic_material>(rl_dynamic_material::registration());
}
