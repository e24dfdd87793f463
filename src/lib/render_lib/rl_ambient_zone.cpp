#include "lib/render_lib/rl_ambient_zone.h"

rl_ambient_zone* rl_ambient_zone_create()
{
    return rl_factory_create<rl_ambient_zone>(rl_ambient_zone::registration());
}
