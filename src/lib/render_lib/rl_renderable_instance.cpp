#include "lib/render_lib/rl_renderable_instance.h"

#include <cassert>
#include <cstdlib>

#include "lib/jolib/util/math/bbox.h"
#include "lib/render_lib/rl_batched_pass.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_decal.h"
#include "lib/render_lib/rl_material.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_material_map.h"
#include "lib/render_lib/rl_mesh.h"
#include "lib/render_lib/rl_renderer_metrics.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_scene_renderer.h"
#include "lib/render_lib/rl_visibility_group.h"

namespace {

rl_renderable_instance_switches g_switches;

// The material ids packed into material_bits.
constexpr int32_t k_packed_ids = 4;

// Each collected item becomes a main-list entry (kind 1) for its part, and
// the instance is registered with the frame's batched pass.
void hand_items_to_lists(rl_renderable_instance* instance, rl_pass_context* context, rl_batch_item_list* list)
{
    const int32_t count = list->count < list->capacity ? list->count : list->capacity;
    for (int32_t i = 0; i < count; ++i) {
        const rl_batch_item& item = list->items[i];
        rl_scene_renderer_add_entry_gathered(context->renderer, instance, context->pass, item.distance, 1,
                                             int32_t(item.draw_value), 0, -1, -1);
    }
    list->count = 0;
    if (count > 0 && context->batched != nullptr) {
        rl_batched_pass_add_renderable(context->batched, instance);
    }
}

void append_instance(rl_instance_list* list, rl_renderable_instance* instance)
{
    if (list->count < list->capacity) {
        list->items[list->count++] = instance;
    }
}

bool material_has_property(const rl_material_map* map, uint32_t mask, bool or_second)
{
    for (int32_t i = 0; i < map->count && i < RL_MATERIAL_MAP_IDS; ++i) {
        if (map->ids[i] == RL_MATERIAL_ID_NONE) {
            continue;
        }
        const rl_material_base* const material = rl_material_from_id(map->ids[i]);
        if (material != nullptr && (material->has_flags(-1, mask) || (or_second && material->second_property()))) {
            return true;
        }
    }
    return false;
}

void unlink_decal(rl_renderable_instance* instance, rl_decal* decal)
{
    if (decal->next == decal) {
        instance->decals = nullptr;
    } else {
        decal->prev->next = decal->next;
        decal->next->prev = decal->prev;
        if (instance->decals == decal) {
            instance->decals = decal->next;
        }
    }
    decal->prev = decal->next = nullptr;
    decal->owner = nullptr;
}

void append_decal(rl_renderable_instance* instance, rl_decal* decal)
{
    decal->owner = instance;
    rl_decal* const first = instance->decals;
    if (first == nullptr) {
        decal->prev = decal->next = decal;
        instance->decals = decal;
        return;
    }
    decal->prev = first->prev;
    decal->next = first;
    first->prev->next = decal;
    first->prev = decal;
}

int compare_decals(const void* a, const void* b)
{
    const rl_decal* const x = *static_cast<rl_decal* const*>(a);
    const rl_decal* const y = *static_cast<rl_decal* const*>(b);
    if (x->kind != y->kind) {
        return x->kind < y->kind ? -1 : 1;
    }
    return x->sort_key < y->sort_key ? -1 : (x->sort_key > y->sort_key ? 1 : 0);
}

}  // namespace

rl_renderable_instance_switches& rl_renderable_instance_get_switches()
{
    return g_switches;
}

rl_renderable_instance::rl_renderable_instance()
{
    // Join the scene read at construction (queued while deferred).
    rl_scene_op_execute(RL_SCENE_OP_ADD_INSTANCE, this);
    rl_scene_entity_set_render_layer(this, 1);
    uint32_t f = flags;
    f = (f | RL_INSTANCE_CONSTRUCTED) & ~RL_INSTANCE_CLEARED_AT_CONSTRUCTION;
    f = (f | RL_INSTANCE_DEFAULT_DRAW) & ~RL_INSTANCE_ALTERNATE_DRAW;
    rl_scene_entity_set_flags(this, f | RL_INSTANCE_SET_AT_CONSTRUCTION);
    rl_scene_entity_set_layer_b(this, 2);
    phase = static_cast<uint8_t>(std::rand() % 4);
}

rl_renderable_instance::~rl_renderable_instance()
{
    if (scene != nullptr) {
        rl_scene_op_execute(RL_SCENE_OP_REMOVE_INSTANCE, this);
    }
    while (decals != nullptr) {
        rl_decal* const decal = decals;
        unlink_decal(this, decal);
        rl_decal_release(decal);
    }
}

void rl_renderable_instance::update(rl_pass_context*)
{
    rl_decal_age(decals);
}

void rl_renderable_instance::gather(rl_pass_context* context)
{
    per_submit_update(context);
    if (submit_mode == 0 && (flags & RL_INSTANCE_NO_BATCH) == 0) {
        const bool general = (flags & RL_INSTANCE_FAST_BATCH) == 0 || (g_switches.alpha_path && alpha != 1.0f);
        if (general) {
            collect_batch_items(context);
            append_instance(&context->general_instances, this);
            hand_items_to_lists(this, context, &context->general_items);
        } else {
            collect_fast_items(context);
            hand_items_to_lists(this, context, &context->fast_items);
        }
        return;
    }
    const uint32_t views = group != nullptr && group_slot != -1 ? group->visible_views[group_slot] : 0;
    if ((views & context->pass_mask) == 0) {
        return;
    }
    if ((flags & RL_ENTITY_FIXED_DISTANCE) == 0) {
        if (flags & RL_ENTITY_BOUNDS_STALE) {
            rl_scene_entity_update_world_bounds(this);
        }
        const vector3 eye = context->camera != nullptr ? context->camera->transform.pos : vector3_zero;
        distance = bbox_distance_squared(world_center - world_half_extents, world_center + world_half_extents, eye);
    }
    rl_scene_renderer_add_entry_gathered(context->renderer, this, context->pass, distance, uint32_t(submit_mode), -1, 0,
                                         -1, -1);
}

void rl_renderable_instance::render_variant(int32_t, uint32_t render_flags)
{
    render(render_flags);
}

void rl_renderable_instance::collect_batch_items(rl_pass_context*) {}

void rl_renderable_instance::collect_fast_items(rl_pass_context*) {}

int32_t rl_renderable_instance::add_decal(const rl_decal_description& description, int32_t id)
{
    if (rl_scene_ops_deferred()) {
        return rl_decal_request_attach(this, description, id);
    }
    rl_decal* const decal = rl_decal_create(description, transform);
    if (decal == nullptr) {
        rl_renderer_metrics_warn(RL_METRICS_DECAL_OVERFLOW);
        if (rl_decal_id_in_use(id)) {
            rl_decal_release_id(id);
        }
        return -1;
    }
    append_decal(this, decal);
    rl_decal_register_id(decal, id);
    return id;
}

void rl_renderable_instance::move_decals(rl_renderable_instance* target, int32_t id)
{
    if (target == nullptr || target == this || decals == nullptr) {
        return;
    }
    // Walk a snapshot of the ring's length: moved decals leave it.
    int32_t remaining = 0;
    rl_decal* d = decals;
    do {
        ++remaining;
        d = d->next;
    } while (d != decals);
    d = decals;
    for (; remaining > 0; --remaining) {
        rl_decal* const next = d->next;
        if (id == -1 || d->id == id) {
            unlink_decal(this, d);
            append_decal(target, d);
        }
        d = next;
    }
}

void rl_renderable_instance::remove_decal(rl_decal* decal)
{
    if (decal != nullptr && decal->owner == this) {
        unlink_decal(this, decal);
    }
}

void rl_renderable_instance::remove_all_decals()
{
    while (decals != nullptr) {
        remove_decal(decals);
    }
}

void rl_renderable_instance::render_decals(int32_t, rl_decal* const*) {}

void rl_renderable_instance::set_mesh(rl_mesh* resource)
{
    mesh = resource;
    if (resource != nullptr) {
        local_center = resource->bounds_center;
        local_half_extents = resource->bounds_half_extents;
        local_radius = vector3_length(local_half_extents);
    }
    rl_scene_entity_bounds_changed(this);
}

void rl_renderable_instance::set_material_map(const rl_material_map* map)
{
    update_material_flags(map);
    material_bits = 0;
    if (map == nullptr) {
        return;
    }
    for (int32_t i = 0; i < map->count && i < k_packed_ids; ++i) {
        material_bits |= (map->ids[i] & 0xFFu) << (8 * i);
    }
}

void rl_renderable_instance::update_material_flags(const rl_material_map* map)
{
    uint32_t f = flags & ~(RL_INSTANCE_MATERIAL_PROPERTY | RL_INSTANCE_MATERIAL_PROPERTY_B);
    if (map != nullptr) {
        if (material_has_property(map, RL_MATERIAL_FLAG_PROPERTY_A, true)) {
            f |= RL_INSTANCE_MATERIAL_PROPERTY;
        }
        if (material_has_property(map, RL_MATERIAL_FLAG_PROPERTY_B, false)) {
            f |= RL_INSTANCE_MATERIAL_PROPERTY_B;
        }
    }
    rl_scene_entity_set_flags(this, f);
}

bool rl_renderable_instance_set_visible(rl_renderable_instance* instance, bool show)
{
    const bool shown_again = rl_scene_entity_set_visible(instance, show);
    if (shown_again) {
        instance->last_transform = instance->transform;
    }
    return shown_again;
}

void rl_renderable_instance_set_layer5(rl_renderable_instance* instance, bool on, bool flag)
{
    assert(!rl_scene_ops_deferred() && "layer changes only while scene operations are not deferred");
    rl_scene_entity_set_render_layer(instance, on ? 5 : 1);
    const uint32_t f = instance->flags & ~RL_INSTANCE_LAYER5;
    rl_scene_entity_set_flags(instance, on && flag ? f | RL_INSTANCE_LAYER5 : f);
}

bool rl_renderable_instance_has_layer5_flag(const rl_renderable_instance* instance)
{
    return (instance->flags & RL_INSTANCE_LAYER5) != 0;
}

int32_t rl_renderable_instance_sorted_decals(const rl_renderable_instance* instance, rl_decal** out, int32_t capacity)
{
    int32_t count = 0;
    rl_decal* const first = instance->decals;
    if (first != nullptr) {
        rl_decal* d = first;
        do {
            if (count < capacity) {
                out[count++] = d;
            }
            d = d->next;
        } while (d != first && count < capacity);
    }
    rl_renderable_instance_sort_decals(out, count);
    return count;
}

void rl_renderable_instance_sort_decals(rl_decal** decals, int32_t count)
{
    if (count > 1) {
        std::qsort(decals, static_cast<size_t>(count), sizeof(rl_decal*), compare_decals);
    }
}
