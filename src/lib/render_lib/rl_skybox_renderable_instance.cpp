#include "lib/render_lib/rl_skybox_renderable_instance.h"

#include "lib/jolib/util/debug/call_trace.h"

rl_skybox_renderable_instance* rl_skybox_renderable_instance_create()
{
    return rl_factory_create<rl_skybox_renderable_instance>(rl_skybox_renderable_instance::registration());
}

void rl_skybox_renderable_instance::render(uint32_t)
{
    call_trace_append("rl_skybox_renderable_instance::render");
}
