#include "lib/render_lib/rl_raycast_occluder.h"

rl_raycast_occluder* rl_raycast_occluder_create()
{
    return rl_factory_create<rl_raycast_occluder>(rl_raycast_occluder::registration());
}
