#include "lib/render_lib/rl_global_dynamic_material.h"

rl_global_dynamic_material* rl_global_dynamic_material_alloc()
{
    return rl_factory_create<rl_global_dynamic_material>(rl_global_dynamic_material::registration());
}
