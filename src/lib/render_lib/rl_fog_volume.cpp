#include "lib/render_lib/rl_fog_volume.h"

rl_fog_volume* rl_fog_volume_create()
{
    return rl_factory_create<rl_fog_volume>(rl_fog_volume::registration());
}
