#include "lib/render_lib_pc/rl_generic_base_render_pass.h"

rl_generic_base_render_pass* rl_generic_base_render_pass_create()
{
    return rl_factory_create<rl_generic_base_render_pass>(rl_generic_base_render_pass::registration());
}
