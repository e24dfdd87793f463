#include "lib/render_lib/rl_scene_entity.h"

#include <cassert>

#include "lib/jolib/util/math/bbox.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_visibility_group.h"

rl_scene_entity::rl_scene_entity() : scene(rl_get_current_scene()) {}

void rl_scene_entity::update(rl_pass_context*) {}

namespace {

void mirror(rl_scene_entity* entity)
{
    if (entity->group != nullptr && entity->group_slot != -1) {
        rl_visibility_group_mirror(entity->group, entity);
    }
}

}  // namespace

void rl_scene_entity_set_flags(rl_scene_entity* entity, uint32_t flags)
{
    entity->flags = flags;
    mirror(entity);
}

void rl_scene_entity_set_render_layer(rl_scene_entity* entity, uint8_t layer)
{
    entity->render_layer = layer;
    mirror(entity);
}

void rl_scene_entity_set_layer_b(rl_scene_entity* entity, uint8_t layer)
{
    entity->layer_b = layer;
    mirror(entity);
}

void rl_scene_entity_update_world_bounds(rl_scene_entity* entity)
{
    vector3 min;
    vector3 max;
    bbox_transform_to_world(&min, &max, entity->transform.orient, entity->transform.pos,
                            entity->local_center - entity->local_half_extents,
                            entity->local_center + entity->local_half_extents);
    entity->world_half_extents = (max - min) * 0.5f;
    entity->world_center = min + entity->world_half_extents;
    entity->world_radius = vector3_length(entity->world_half_extents);
    entity->flags &= ~RL_ENTITY_BOUNDS_STALE;
}

bool rl_scene_entity_set_visible(rl_scene_entity* entity, bool visible)
{
    assert(!rl_scene_ops_deferred() && "show and hide only while scene operations are not deferred");
    const bool hidden = (entity->flags & RL_ENTITY_HIDDEN) != 0;
    bool joined = false;
    if (entity->group != nullptr) {
        if (visible && hidden) {
            // The flag first: the group mirrors it when the entity joins.
            rl_scene_entity_set_flags(entity, entity->flags & ~RL_ENTITY_HIDDEN);
            joined = rl_visibility_group_add(entity->group, entity) != -1;
        } else if (!visible && !hidden) {
            rl_visibility_group_remove(entity->group, entity);
        }
    }
    rl_scene_entity_set_flags(entity, visible ? entity->flags & ~RL_ENTITY_HIDDEN : entity->flags | RL_ENTITY_HIDDEN);
    return joined;
}

void rl_scene_entity_bounds_changed(rl_scene_entity* entity)
{
    rl_scene_entity_set_flags(entity, (entity->flags & ~RL_ENTITY_QUERY_BOXES_OK) | RL_ENTITY_BOUNDS_STALE);
    if (rl_renderable_instance_get_switches().bounds_tracking && entity->group != nullptr && entity->group_slot != -1) {
        rl_visibility_group_update_instance(entity->group, entity);
    }
}

void rl_scene_entity_set_transform(rl_scene_entity* entity, const matrix43& transform)
{
    entity->transform = transform;
    rl_scene_entity_bounds_changed(entity);
}
