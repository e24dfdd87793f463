#include "lib/render_lib/rl_light.h"

rl_light* rl_light_alloc()
{
    return rl_factory_create<rl_light>(rl_light::registration());
}
