#include "lib/render_lib/rl_zbias_decal.h"

rl_zbias_decal* rl_zbias_decal_create()
{
    return rl_factory_create<rl_zbias_decal>(rl_zbias_decal::registration());
}
