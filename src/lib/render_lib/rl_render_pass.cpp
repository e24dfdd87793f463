#include "lib/render_lib/rl_render_pass.h"

#include "lib/render_lib/rl_static_objects.h"

rl_base_render_pass::rl_base_render_pass()
{
    view_override.matrix = rl_identity_matrix44;
}

void rl_base_render_pass_setup(rl_base_render_pass* pass, rl_camera* camera, const void* environment,
                               rl_generic_terrain_renderer* terrain, rl_undergrowth_renderer* undergrowth)
{
    pass->camera = camera;
    pass->environment = environment;
    pass->terrain = terrain;
    pass->undergrowth = undergrowth;
}
