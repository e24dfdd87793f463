#include "lib/render_lib_pc/rl_generic_primitive_renderer.h"

rl_generic_primitive_renderer* rl_generic_primitive_renderer_create()
{
    return rl_singleton_create<rl_generic_primitive_renderer>(8);
}
