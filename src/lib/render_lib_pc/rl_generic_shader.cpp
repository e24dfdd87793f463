#include "lib/render_lib_pc/rl_generic_shader.h"

rl_generic_shader* rl_generic_shader_create()
{
    return rl_factory_create<rl_generic_shader>(rl_generic_shader::registration());
}
