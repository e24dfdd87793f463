#include "lib/render_lib/rl_skybox_renderable_instance.h"

rl_skybox_renderable_instance* rl_skybox_renderable_instance_create()
{
    return rl_factory_create<rl_skybox_renderable_instance>(rl_skybox_renderable_instance::registration());
}
