#include "game/objects/physical_object.h"

#include <cmath>
#include <cstdlib>

#include "game/effects/water_effects.h"
#include "game/gamewide/cutscene/cutscene.h"
#include "game/gamewide/game_view.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/objects/humans/human_systems.h"
#include "game/objects/humans/player_access.h"
#include "game/objects/items.h"
#include "game/objects/object_attach.h"
#include "game/objects/object_placeholders.h"
#include "game/objects/object_systems.h"
#include "game/objects/projectiles.h"
#include "game/physics/collision_events.h"
#include "game/physics/havok_body.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_game_filter.h"
#include "game/physics/havok_raycast.h"
#include "game/scripting/script_callbacks.h"
#include "game/vehicle/vehicle_systems.h"
#include "lib/jolib/util/math/vector.h"
#include "platform/physics/physics.h"

namespace {

constexpr matrix33 PHYSICAL_IDENTITY{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
// Hits closer than this to the water surface are the surface itself.
constexpr float WATER_SURFACE_TOLERANCE = 0.01f;

// The live physical object that is the object's parent, or null.
physical_object* physical_parent(const ebn_object* object)
{
    return static_cast<physical_object*>(object_from_handle(object->parent_handle, OBJECT_TYPE_PHYSICAL_OBJECT));
}

// A game-clock timestamp that is unset or was set before the clock's
// current step.
bool needs_new_test(const timestamp& t)
{
    return !timestamp_valid(t) || timestamp_time_since(t) != 0;
}

}  // namespace

physical_object::physical_object()
    : list_index_3(OBJECT_LIST_INDEX_NONE),
      load_position{0.0f, 0.0f, 0.0f},
      attachment(nullptr),
      fade{},
      body(HAVOK_BODY_NONE),
      water_volume_count(0),
      water_surface_height(0.0f),
      water_value(0),
      water_depth(0.0f),
      water_flags(0),
      visibility_timer_local{-1},
      visibility_timer_remote{-1},
      saved_filter(0)
{
    distance_fade_reset(&fade);
}

physical_object::~physical_object()
{
    // Physical children first: each gives its attachment record back as it
    // leaves (remove_child). Other children leave in ebn_object's part.
    for (;;) {
        ebn_object* child = first_child;
        ebn_object* physical_child = nullptr;
        for (uint32_t n = 0; child != nullptr && (n == 0 || child != first_child); ++n) {
            if (object_is_type(child, OBJECT_TYPE_PHYSICAL_OBJECT)) {
                physical_child = child;
                break;
            }
            child = child->next_sibling;
        }
        if (physical_child == nullptr || !remove_child(physical_child)) {
            break;
        }
    }
    if (attachment != nullptr) {
        if (physical_object* const parent = physical_parent(this)) {
            parent->remove_child(this);
        }
    }
    // Leave any other parent now, while the parent still sees a physical
    // object (its remove_child looks at the child's attachment).
    if (parent_handle != OBJECT_HANDLE_NONE) {
        detach();
    }
}

bool physical_object::load_props(object_prop_list* list)
{
    if (!resource_object::load_props(list)) {
        return false;
    }
    load_position = position;
    distance_fade_reset(&fade);
    return true;
}

bool physical_object::resources_loaded()
{
    return true;
}

bool physical_object::resources_released()
{
    resource_object::resources_released();
    object_end_all_contacts(handle);
    return true;
}

void physical_object::destroy_requested(uint8_t) {}

void physical_object::set_list_index(uint8_t list_type_id, uint16_t index)
{
    if (list_type_id == TYPE_ID) {
        list_index_3 = index;
    } else {
        resource_object::set_list_index(list_type_id, index);
    }
}

uint16_t physical_object::get_list_index(uint8_t list_type_id) const
{
    return list_type_id == TYPE_ID ? list_index_3 : resource_object::get_list_index(list_type_id);
}

bool physical_object::remove_child(ebn_object* child)
{
    if (object_is_type(child, OBJECT_TYPE_PHYSICAL_OBJECT) && child->parent_handle == handle) {
        auto* const physical_child = static_cast<physical_object*>(child);
        if (physical_child->attachment != nullptr) {
            object_attach_release(physical_child);
        }
    }
    return resource_object::remove_child(child);
}

void physical_object::set_visible(bool visible, bool switch_physics)
{
    resource_object::set_visible(visible, switch_physics);
    enable_physics(visible, switch_physics);
}

void physical_object::set_transform(const vector3& new_position, const matrix33& new_orientation, bool move_body)
{
    resource_object::set_transform(new_position, new_orientation, move_body);
    if (move_body && body != HAVOK_BODY_NONE) {
        havok_body_set_transform(body, new_position, new_orientation);
    }
}

void physical_object::set_position(const vector3& new_position, bool move_body)
{
    resource_object::set_position(new_position, move_body);
    if (move_body && body != HAVOK_BODY_NONE) {
        havok_body_set_position(body, new_position);
    }
}

void physical_object::set_orientation(const matrix33& new_orientation, bool move_body)
{
    resource_object::set_orientation(new_orientation, move_body);
    if (move_body && body != HAVOK_BODY_NONE) {
        havok_body_set_rotation(body, new_orientation);
    }
}

const object_tag_set* physical_object::get_tag_set() const
{
    return nullptr;
}

void physical_object::local_bbox(bbox* out) const
{
    *out = bbox{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
}

void physical_object::local_box_points(vector3* out_min, vector3* out_max) const
{
    bbox box;
    local_bbox(&box);
    *out_min = box.min;
    *out_max = box.max;
}

void physical_object::world_bbox(bbox* out) const
{
    bbox local;
    local_bbox(&local);
    // The eight corners turned to world space, and their extent.
    bool first = true;
    for (int i = 0; i < 8; ++i) {
        vector3 p{(i & 1) ? local.max.x : local.min.x, (i & 2) ? local.max.y : local.min.y,
                  (i & 4) ? local.max.z : local.min.z};
        vector3_transform_to_world(&p, position, orientation);
        if (first) {
            *out = bbox{p, p};
            first = false;
        }
        out->min = vector3{std::fmin(out->min.x, p.x), std::fmin(out->min.y, p.y), std::fmin(out->min.z, p.z)};
        out->max = vector3{std::fmax(out->max.x, p.x), std::fmax(out->max.y, p.y), std::fmax(out->max.z, p.z)};
    }
}

void physical_object::world_box_points(vector3* out_min, vector3* out_max) const
{
    bbox box;
    world_bbox(&box);
    *out_min = box.min;
    *out_max = box.max;
}

vector3 physical_object::get_velocity(int32_t tag) const
{
    if (tag == -1 && body != HAVOK_BODY_NONE) {
        return havok_body_get_linear_velocity(body);
    }
    return vector3{0.0f, 0.0f, 0.0f};
}

int32_t physical_object::tag_index(const char*) const
{
    return -1;
}

bool physical_object::tag_world_transform(int32_t, vector3* out_position, matrix33* out_orientation,
                                          const vector3* at_position, const matrix33* at_orientation) const
{
    *out_position = at_position != nullptr ? *at_position : position;
    *out_orientation = at_orientation != nullptr ? *at_orientation : orientation;
    return false;
}

bool physical_object::tag_local_transform(int32_t, vector3* out_position, matrix33* out_orientation) const
{
    *out_position = vector3{0.0f, 0.0f, 0.0f};
    *out_orientation = PHYSICAL_IDENTITY;
    return false;
}

void physical_object::enable_physics(bool on, bool switch_motion)
{
    hkpRigidBody* const rigid = havok_body_get(body);
    if (rigid == nullptr) {
        return;
    }
    const bool is_on = havok_body_get_filter_info(body) != HAVOK_FILTER_IDLE;
    if (is_on == on) {
        return;
    }
    havok_body_filter_switch(rigid, &saved_filter, on);
    if (switch_motion) {
        if (on) {
            havok_body_set_motion_type(body, MOTION_DYNAMIC);
            return;
        }
        havok_body_set_motion_type(body, MOTION_FIXED);
    }
    if (!on) {
        rigid->set_linear_velocity(vector3{0.0f, 0.0f, 0.0f});
        rigid->set_angular_velocity(vector3{0.0f, 0.0f, 0.0f});
    }
}

// ---- visibility ----

bool object_is_visible_to_players(physical_object* object, int32_t kind)
{
    if (player_get_remote() == nullptr) {
        if (kind == VISIBLE_TO_REMOTE) {
            return false;
        }
        if (kind == VISIBLE_TO_EITHER) {
            kind = VISIBLE_TO_LOCAL;
        }
    }
    vector3 box_min;
    vector3 box_max;
    bool have_box = false;
    if (kind == VISIBLE_TO_LOCAL || kind == VISIBLE_TO_EITHER) {
        if (needs_new_test(object->visibility_timer_local)) {
            object->world_box_points(&box_min, &box_max);
            have_box = true;
            // The view's occluder list comes with the renderer's visibility.
            const bool seen = view_box_visible_with_occluders(box_min, box_max, view_get_plane_set(), nullptr, 0);
            object->render_flags = static_cast<uint8_t>(seen ? object->render_flags | RENDER_FLAG_VISIBLE_LOCAL
                                                             : object->render_flags & ~RENDER_FLAG_VISIBLE_LOCAL);
            timestamp_set(&object->visibility_timer_local, 0);
        }
        if ((object->render_flags & RENDER_FLAG_VISIBLE_LOCAL) != 0) {
            return true;
        }
        if (kind == VISIBLE_TO_LOCAL) {
            return false;
        }
    }
    if (needs_new_test(object->visibility_timer_remote)) {
        if (!have_box) {
            object->world_box_points(&box_min, &box_max);
        }
        const bool seen = view_box_in_planes(box_min, box_max, false);
        object->render_flags = static_cast<uint8_t>(seen ? object->render_flags | RENDER_FLAG_VISIBLE_REMOTE
                                                         : object->render_flags & ~RENDER_FLAG_VISIBLE_REMOTE);
        timestamp_set(&object->visibility_timer_remote, 0);
    }
    return (object->render_flags & RENDER_FLAG_VISIBLE_REMOTE) != 0;
}

bool object_is_suppressed(const base_object* object)
{
    return (object->render_flags & RENDER_FLAG_SUPPRESSED) != 0;
}

bool object_set_suppressed(base_object* object, bool suppressed)
{
    if (object_is_suppressed(object) == suppressed) {
        return suppressed;
    }
    if (cutscene_is_in_progress()) {
        if (suppressed && cutscene_uses_object(object) != 0) {
            return false;
        }
        // Vehicles have no cutscene exemption until their class exists.
        if (!suppressed && object_is_type(object, OBJECT_TYPE_VEHICLE) && !cutscene_allows_vehicle_show()) {
            return true;
        }
    }
    object->render_flags = static_cast<uint8_t>(suppressed ? object->render_flags | RENDER_FLAG_SUPPRESSED
                                                           : object->render_flags & ~RENDER_FLAG_SUPPRESSED);
    const bool leaving = (object->flags & (OBJECT_FLAG_PENDING | OBJECT_FLAG_DESTROY_REQUESTED)) != 0 ||
                         object->type_id == OBJECT_TYPE_NONE;
    if (!object_is_hidden(object) && !leaving) {
        object->set_visible(!suppressed, true);
    }
    return suppressed;
}

void physical_object_set_visible(physical_object* object, bool visible)
{
    object->base_object::set_visible(visible, false);
    ebn_object* const first = object->first_child;
    ebn_object* child = first;
    for (uint32_t n = 0; child != nullptr && (n == 0 || child != first); ++n) {
        ebn_object* const next = child->next_sibling;
        if (object_is_type(child, OBJECT_TYPE_PHYSICAL_OBJECT)) {
            physical_object_set_visible(static_cast<physical_object*>(child), visible);
        }
        child = next;
    }
}

// ---- water ----

void physical_object_enter_water(physical_object* object, int32_t kind, float surface_height, uint32_t value)
{
    object->water_flags |= WATER_FLAG_IN_WATER;
    ++object->water_volume_count;
    object->water_surface_height = surface_height;
    object->water_value = 0;
    if (!object_is_type(object, OBJECT_TYPE_OBJECT_DEBRIS) && !object_is_type(object, OBJECT_TYPE_GENERAL_MOVER)) {
        physical_object_water_depth(object);
    }
    if (!object_is_type(object, OBJECT_TYPE_EFFECT_OBJECT)) {
        object_water_splash(object, kind, surface_height);
    }
    if (!object_is_owned_locally(object)) {
        return;
    }
    if (object_is_type(object, OBJECT_TYPE_NPC)) {
        human_water_entry(static_cast<human*>(object), kind);
        if (object_is_script_owned(object)) {
            script_object_water_callback(object);
        }
    } else if (object_is_type(object, OBJECT_TYPE_PLAYER)) {
        // A value above 1 is the player's to keep once the player exists.
        human_water_entry(static_cast<human*>(object), kind);
        static_cast<void>(value);
    } else if (object_is_type(object, OBJECT_TYPE_VEHICLE)) {
        vehicle_water_entry(static_cast<vehicle*>(object), kind);
        if (object_is_script_owned(object)) {
            script_object_water_callback(object);
        }
    } else if (object_is_type(object, OBJECT_TYPE_GENERAL_MOVER)) {
        if (object_is_script_owned(object)) {
            script_object_water_callback(object);
        }
    } else if (object_is_type(object, OBJECT_TYPE_PROJECTILE)) {
        projectile_on_water_entry(static_cast<projectile*>(object));
    } else if (object_is_type(object, OBJECT_TYPE_EFFECT_OBJECT)) {
        effect_object_water_entry(static_cast<effect_object*>(object));
    }
}

void physical_object_leave_water(physical_object* object)
{
    if (object->water_volume_count != 0) {
        --object->water_volume_count;
    }
    if (object->water_volume_count == 0) {
        object->water_flags = static_cast<uint8_t>(object->water_flags & ~(WATER_FLAG_IN_WATER | WATER_FLAG_STATE));
    }
    if (object_is_type(object, OBJECT_TYPE_VEHICLE)) {
        vehicle_water_exit(static_cast<vehicle*>(object));
    }
}

void physical_object_set_water_state(physical_object* object, bool flag, float surface_height, uint32_t value)
{
    object->water_flags =
        static_cast<uint8_t>(flag ? object->water_flags | WATER_FLAG_STATE : object->water_flags & ~WATER_FLAG_STATE);
    object->water_value = value;
    object->water_surface_height = surface_height;
}

float physical_object_water_depth(physical_object* object)
{
    const float surface = object->water_surface_height;
    const float top = std::fmax(object->position.y, surface);
    havok_query_input query;
    query.start = vector3{object->position.x, top, object->position.z};
    query.end = vector3{object->position.x, top - WATER_DEPTH_PROBE, object->position.z};
    query.mode = HAVOK_QUERY_ALL;
    havok_query_result_list hits;
    if (!havok_raycast_layer90(&query, &hits, true)) {
        object->water_depth = WATER_DEPTH_PROBE;
        return object->water_depth;
    }
    for (int32_t i = 0; i < hits.count; ++i) {
        const havok_query_hit& hit = hits.entries[i];
        if (std::fabs(hit.position.y - surface) >= WATER_SURFACE_TOLERANCE) {
            object->water_depth = std::fmax(0.0f, surface - hit.position.y);
            break;
        }
    }
    havok_query_result_list_free(&hits);
    return object->water_depth;
}

// ---- money ----

void physical_object_drop_money(physical_object* object, int32_t amount, bool thrown, const vector3* local_point)
{
    if (amount == 0) {
        return;
    }
    vector3 point = object->position;
    if (local_point != nullptr) {
        vector3 offset;
        vector3_rotate_to_world(&offset, *local_point, object->orientation);
        point = point + offset;
    } else {
        vector3 box_min;
        vector3 box_max;
        object->local_box_points(&box_min, &box_max);
        const float part = static_cast<float>(std::rand()) / static_cast<float>(RAND_MAX);
        point.y += box_min.y + (box_max.y - box_min.y) * part;
    }
    if (thrown) {
        item_drop_money(point, object->orientation, amount);
    }
}
