#include "lib/render_lib/rl_light.h"

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_scene_ops.h"

rl_light::rl_light()
{
    rl_scene_op_execute(RL_SCENE_OP_ADD_LIGHT, this);
}

rl_light::~rl_light()
{
    rl_scene_op_execute(RL_SCENE_OP_REMOVE_LIGHT, this);
}

rl_light* rl_light_alloc()
{
    return rl_factory_create<rl_light>(rl_light::registration());
}

void rl_light_set_position(rl_light* light, const vector3& position)
{
    light->transform.pos = position;
    rl_scene_entity_bounds_changed(light);
}

void rl_light_set_local_bounds(rl_light* light, float radius, const vector3& half_extents)
{
    light->local_center = {0.0f, 0.0f, 0.0f};
    light->local_radius = radius;
    light->local_half_extents = half_extents;
    rl_scene_entity_bounds_changed(light);
}

void rl_light_volume_draw_sphere(const matrix43&, float)
{
    call_trace_append("rl_light_volume_draw_sphere");
}

void rl_light_volume_draw_cone(const matrix43&, float, float)
{
    call_trace_append("rl_light_volume_draw_cone");
}

void rl_light_volume_draw_capsule(const matrix43&)
{
    call_trace_append("rl_light_volume_draw_capsule");
}

void rl_light_resources_refresh(int32_t)
{
    call_trace_append("rl_light_resources_refresh");
}
