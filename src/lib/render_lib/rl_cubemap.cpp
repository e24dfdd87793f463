#include "lib/render_lib/rl_cubemap.h"

rl_cubemap* rl_cubemap_alloc()
{
    return rl_factory_create<rl_cubemap>(rl_cubemap::registration());
}
