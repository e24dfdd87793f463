#include "lib/render_lib/rl_draw.h"

rl_draw* rl_draw_create()
{
    return rl_singleton_create<rl_draw>(8);
}
