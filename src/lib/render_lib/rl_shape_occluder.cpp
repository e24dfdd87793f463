#include "lib/render_lib/rl_shape_occluder.h"

rl_shape_occluder* rl_shape_occluder_create()
{
    return rl_factory_create<rl_shape_occluder>(rl_shape_occluder::registration());
}
