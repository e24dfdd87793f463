#include "lib/render_lib_pc/rl_generic_custom_light_volume.h"

rl_generic_custom_light_volume* rl_generic_custom_light_volume_create()
{
    return rl_factory_create<rl_generic_custom_light_volume>(rl_generic_custom_light_volume::registration());
}
