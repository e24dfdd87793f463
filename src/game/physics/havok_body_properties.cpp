#include "game/physics/havok_body_properties.h"

#include <cmath>

#include "game/objects/humans/human.h"
#include "game/objects/object_handle.h"
#include "game/physics/character/character_controller.h"
#include "game/physics/character/character_shapes.h"
#include "game/physics/collision_events.h"
#include "game/physics/havok_game_filter.h"
#include "game/physics/havok_memory.h"
#include "game/physics/havok_shape_table.h"
#include "game/physics/havok_world.h"
#include "game/physics/hit_surface.h"
#include "game/physics/ragdoll/ragdoll.h"
#include "game/physics/water/water_physics.h"
#include "game/physics/world/constraint_pools.h"
#include "game/physics/world/havok_triggers.h"
#include "game/vehicle/vehicle.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/math/vector.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "platform/physics/physics.h"

namespace {

hkpRigidBody* g_filter_updates[HAVOK_FILTER_UPDATE_LIST_SIZE];
int32_t g_filter_update_count = 0;
bool g_filter_updates_full_reported = false;

void set_or_add(hkpWorldObject* body, uint32_t key, uint64_t value)
{
    body->add_property(key, value);  // the layer replaces a present key
}

void add_unless_present(hkpWorldObject* body, uint32_t key, uint64_t value)
{
    if (!body->has_property(key)) {
        body->add_property(key, value);
    }
}

void refilter(hkpWorldObject* object)
{
    if (object->world() != nullptr) {
        object->world()->update_collision_filter_on_world_object(object);
    }
}

// The surface of the vehicle part nearest to `point`: its own within 0.1 m,
// else the vehicle's.
int32_t vehicle_part_material(const vehicle* v, const vector3& point)
{
    const vehicle_part* const part = vehicle_nearest_part(v, point, 0);
    if (part == nullptr || vehicle_part_distance_sq(part, v, point) > 0.01f) {
        return HAVOK_MATERIAL_VEHICLE;
    }
    return vehicle_part_surface(part);
}

}  // namespace

// ---- properties ----

void havok_body_set_game_properties(hkpWorldObject* body, object_handle owner, int32_t type_id, uint8_t material,
                                    int32_t shape_index)
{
    if (body == nullptr) {
        return;
    }
    if (owner != OBJECT_HANDLE_NONE) {
        set_or_add(body, HAVOK_PROPERTY_OWNER, owner);
    }
    if (type_id != 255) {
        add_unless_present(body, HAVOK_PROPERTY_TYPE_ID, static_cast<uint64_t>(type_id));
    }
    add_unless_present(body, HAVOK_PROPERTY_MATERIAL, material);
    if (shape_index != -1) {
        add_unless_present(body, HAVOK_PROPERTY_SHAPE_INDEX, static_cast<uint64_t>(static_cast<int64_t>(shape_index)));
    }
}

void havok_body_set_owner(hkpWorldObject* body, const physical_object* object)
{
    if (body != nullptr && object != nullptr) {
        set_or_add(body, HAVOK_PROPERTY_OWNER, object->handle);
    }
}

void havok_body_set_owner_handle(hkpWorldObject* body, object_handle handle)
{
    if (body != nullptr) {
        set_or_add(body, HAVOK_PROPERTY_OWNER, handle);
    }
}

object_handle havok_body_get_object(const hkpWorldObject* body)
{
    return body != nullptr ? body->get_property(HAVOK_PROPERTY_OWNER) : OBJECT_HANDLE_NONE;
}

int32_t havok_body_get_shape_index(const hkpWorldObject* body)
{
    if (body == nullptr || !body->has_property(HAVOK_PROPERTY_SHAPE_INDEX)) {
        return -1;
    }
    return static_cast<int32_t>(body->get_property(HAVOK_PROPERTY_SHAPE_INDEX));
}

object_handle havok_body_get_ignored_object(const hkpWorldObject* body)
{
    return body != nullptr ? body->get_property(HAVOK_PROPERTY_IGNORED_OBJECT) : OBJECT_HANDLE_NONE;
}

int32_t havok_hit_material(const hkpCollidable* collidable, const havok_hit_detail* detail, const vector3& point)
{
    if (collidable == nullptr || collidable->owner == nullptr) {
        return -1;
    }
    const hkpWorldObject* const object = collidable->owner;
    if (object->broad_phase_type() == BROAD_PHASE_PHANTOM) {
        return object->has_property(HAVOK_PROPERTY_WATER_STATE) ? HAVOK_MATERIAL_WATER : HAVOK_MATERIAL_NONE;
    }
    if (object->broad_phase_type() != BROAD_PHASE_ENTITY) {
        return HAVOK_MATERIAL_NONE;
    }
    if (object->has_property(HAVOK_PROPERTY_CALLBACK_ID)) {
        return HAVOK_MATERIAL_CALLBACK_BODY;
    }
    if (object->has_property(HAVOK_PROPERTY_TYPE_ID)) {
        const uint64_t type_id = object->get_property(HAVOK_PROPERTY_TYPE_ID);
        if (type_id == OBJECT_TYPE_VEHICLE) {
            const vehicle* const v = vehicle_from_handle(havok_body_get_object(object), false);
            return v != nullptr ? vehicle_part_material(v, point) : HAVOK_MATERIAL_VEHICLE;
        }
        if (type_id == OBJECT_TYPE_GENERAL_MOVER && detail != nullptr && detail->surface_id != -1) {
            return detail->surface_id;
        }
    }
    if (object->has_property(HAVOK_PROPERTY_MATERIAL)) {
        return static_cast<int32_t>(object->get_property(HAVOK_PROPERTY_MATERIAL));
    }
    if (detail != nullptr && detail->surface_id != -1 && detail->surface_flags != -1) {
        return detail->surface_id;
    }
    return HAVOK_MATERIAL_NONE;
}

// ---- filters ----

void havok_rigid_body_update_filter(hkpRigidBody* body)
{
    if (body == nullptr) {
        return;
    }
    if (!physics_is_stepping()) {
        refilter(body);
        return;
    }
    for (int32_t i = 0; i < g_filter_update_count; ++i) {
        if (g_filter_updates[i] == body) {
            return;
        }
    }
    if (g_filter_update_count >= HAVOK_FILTER_UPDATE_LIST_SIZE) {
        // The body's new word is stored already; only the re-filtering of
        // its present pairs is lost.
        if (!g_filter_updates_full_reported) {
            g_filter_updates_full_reported = true;
            debug_warning(false, "physics", "more than %d filter updates in one pass; further ones are dropped\n",
                          HAVOK_FILTER_UPDATE_LIST_SIZE);
        }
        return;
    }
    g_filter_updates[g_filter_update_count++] = body;
}

void havok_filter_update_forget(const hkpRigidBody* body)
{
    for (int32_t i = 0; i < g_filter_update_count; ++i) {
        if (g_filter_updates[i] == body) {
            g_filter_updates[i] = nullptr;
        }
    }
}

int32_t havok_filter_update_pending()
{
    return g_filter_update_count;
}

void havok_filter_update_process()
{
    // Re-read the count at every entry: an update may list another body.
    for (int32_t i = 0; i < g_filter_update_count; ++i) {
        hkpRigidBody* const body = g_filter_updates[i];
        if (body == nullptr) {
            continue;
        }
        g_filter_updates[i] = nullptr;
        if (body->world() != nullptr) {
            body->activate();
            refilter(body);
        }
    }
    g_filter_update_count = 0;
    g_filter_updates_full_reported = false;
}

void havok_filter_word_switch(hkpWorldObject* object, uint32_t* saved, bool restore)
{
    if (restore) {
        if (object->collision_filter_info() != *saved) {
            object->set_collision_filter_info(*saved);
        }
    } else if (object->collision_filter_info() != HAVOK_FILTER_IDLE) {
        *saved = object->collision_filter_info();
        object->set_collision_filter_info(HAVOK_FILTER_IDLE);
    }
}

void havok_phantom_filter_switch(hkpPhantom* phantom, uint32_t* saved, bool restore)
{
    if (phantom != nullptr && saved != nullptr) {
        havok_filter_word_switch(phantom, saved, restore);
        refilter(phantom);
    }
}

void havok_phantom_set_filter_info(hkpPhantom* phantom, uint32_t info)
{
    if (phantom != nullptr && phantom->collision_filter_info() != info) {
        phantom->set_collision_filter_info(info);
        refilter(phantom);
    }
}

void havok_phantom_refresh_filter(hkpPhantom* phantom)
{
    if (phantom != nullptr) {
        refilter(phantom);
    }
}

uint32_t human_get_collision_layer(const human* h)
{
    if (h == nullptr || h->controller == nullptr || h->controller->phantom == nullptr) {
        return HAVOK_FILTER_IDLE;
    }
    return h->controller->phantom->collision_filter_info();
}

// ---- bodies by handle ----

void havok_body_set_position(havok_body_handle handle, const vector3& position)
{
    hkpRigidBody* const body = havok_body_get(handle);
    if (body != nullptr && !physics_is_stepping()) {
        body->set_position(position);
    }
}

void havok_body_add_surface_velocity(havok_body_handle handle, const vector3& velocity)
{
    havok_body_set_surface_utility(handle, velocity);
}

bool havok_body_inertia_about_axis(const hkpRigidBody* body, const vector3& axis, const vector3& point, float* inertia,
                                   float* distance_sq)
{
    if (body == nullptr) {
        return false;
    }
    matrix33 frame;
    quaternion_to_matrix(body->rotation(), &frame);
    vector3 a;
    vector3_rotate_to_local(&a, axis, frame);
    vector3 p = point;
    vector3_transform_to_local(&p, body->position(), frame);
    // The point from the centre of mass, less its part along the axis.
    const vector3 from_com = p - body->center_of_mass_local();
    const vector3 off_axis = from_com - a * (vector3_dot(from_com, a) / vector3_dot(a, a));
    const matrix33& t = body->inertia_local();
    const vector3 ta{vector3_dot(t.rvec, a), vector3_dot(t.uvec, a), vector3_dot(t.fvec, a)};
    *distance_sq = vector3_length_squared(off_axis);
    *inertia = vector3_dot(a, ta) / vector3_dot(a, a) + body->mass() * *distance_sq;
    return true;
}

// ---- contacts and vehicle collisions ----

bool havok_objects_in_contact(const physical_object* a, const physical_object* b)
{
    return a != nullptr && b != nullptr && object_contact_list_has(object_get_contact_list(a->handle), b->handle);
}

void vehicle_hit_scale_horizontal(vector3* scale, const vehicle* v)
{
    if (scale == nullptr || v == nullptr || v->instance == nullptr || v->instance->chassis == nullptr) {
        return;
    }
    if (v->instance->chassis->get_property(HAVOK_PROPERTY_CHASSIS) == 0) {
        scale->x *= 0.33f;
        scale->z *= 0.33f;
    }
}

void vehicle_hit_impulse_by_part(vehicle_hit_part_list* list, const collision_event& event, float mass_a, float mass_b,
                                 bool side_b)
{
    list->count = 0;
    const uint32_t points = event.point_count < 4 ? event.point_count : 4;
    for (uint32_t i = 0; i < points; ++i) {
        const collision_event_point& p = event.points[i];
        const int32_t key = side_b ? p.detail_b.surface_id : p.detail_a.surface_id;
        bool listed = false;
        for (int32_t k = 0; k < list->count; ++k) {
            listed = listed || list->keys[k] == key;
        }
        if (listed) {
            continue;
        }
        const vector3 n{p.normal.x, p.normal.y, p.normal.z};
        const float va = vector3_dot(n, vector3{p.velocity_a.x, p.velocity_a.y, p.velocity_a.z});
        const float vb = vector3_dot(n, vector3{p.velocity_b.x, p.velocity_b.y, p.velocity_b.z});
        list->keys[list->count] = key;
        list->values[list->count] = std::fabs(mass_b * vb - mass_a * va);
        ++list->count;
    }
}

float vehicle_hit_spin_sign(const vehicle* v, const vector3& point, const vector3& direction)
{
    matrix43 m;
    vehicle_get_world_matrix(v, &m);
    if (m.orient.uvec.y < 0.8f) {
        return 0.0f;
    }
    const vector3 to_point = point - m.pos;
    const float length = vector3_length(to_point);
    const vector3 u = length > 0.0f && std::isfinite(length) ? to_point * (1.0f / length) : vector3{1.0f, 0.0f, 0.0f};
    const bool s = vector3_dot(vector3_cross(direction, u), m.orient.uvec) >= 0.0f;
    const float f = vector3_dot(direction, m.orient.fvec);
    return (f >= 0.0f && !s) || (f < 0.0f && s) ? 1.0f : -1.0f;
}

// ---- positions, step time, level start and end ----

bool physics_position_above_floor(const vector3& position)
{
    return position.y > -500.0f;
}

float physics_substep_length()
{
    return frame_timer().frame_time;
}

bool physics_variable_step_get()
{
    return true;
}

void physics_reset()
{
    havok_rigid_body_table_reset();
    havok_body_handles_refill();
    constraint_pools_reset();
    havok_low_memory_callbacks_clear();
    vehicle_physics_level_reset();
    ragdoll_reset_for_level();
    character_shapes_create();
    water_physics_reset();
    havok_triggers_reset();
}

void physics_clear()
{
    constraint_pools_clear();
    havok_shape_release_all(true);
    character_controller_pool_free_all();
    ragdoll_reset_on_level_exit();
    water_physics_clear();
    havok_triggers_destroy_all();
}
