#include "game/vehicle/vehicle.h"

#include "game/level/zone_parking_spots.h"
#include "game/objects/parking_spot.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/physics_trace.h"
#include "lib/jolib/util/math/bbox.h"
#include "lib/jolib/util/math/vector.h"
#include "platform/physics/physics.h"

const vehicle_part* vehicle_nearest_part(const vehicle* v, const vector3& point, int32_t)
{
    if (v == nullptr || v->parts == nullptr) {
        return nullptr;
    }
    const vehicle_part* best = nullptr;
    float best_distance = 0.0f;
    for (uint32_t i = 0; i < v->part_count; ++i) {
        const vehicle_part& part = v->parts[i];
        const float distance = vehicle_part_distance_sq(&part, v, point);
        if (best == nullptr || distance < best_distance) {
            best = &part;
            best_distance = distance;
        }
    }
    return best;
}

float vehicle_part_distance_sq(const vehicle_part* part, const vehicle* v, const vector3& point)
{
    vector3 local = point;
    vector3_transform_to_local(&local, v->position, v->orientation);
    return bbox_distance_squared(part->box.min, part->box.max, local);
}

int32_t vehicle_part_surface(const vehicle_part* part)
{
    return (part->flags & VEHICLE_PART_FLAG_GLASS) != 0 ? 9 : 15;
}

void vehicle_get_world_matrix(const vehicle* v, matrix43* out)
{
    out->orient = v->orientation;
    out->pos = v->position;
}

void vehicle_physics_substep(float)
{
    physics_trace("vehicle_physics_substep");
}

void vehicle_physics_level_reset()
{
    physics_trace("vehicle_physics_level_reset");
}

vehicle* parked_vehicle_from_zone_child(uint16_t zone_id, uint32_t key)
{
    const world_zone_parking_spot_list* const spots = world_zone_parking_spots(zone_id);
    const uint64_t slot = uint64_t{key} + 1;
    if (spots == nullptr || key == hk_invalid_shape_key || slot >= spots->count) {
        return nullptr;
    }
    const parking_spot* const spot = parking_spot_from_handle(spots->handles[slot], false);
    return spot != nullptr ? vehicle_from_handle(spot->parked_vehicle, false) : nullptr;
}

namespace {

object_handle parked_in_child(const hkpWorldObject* body, uint32_t key)
{
    if (body == nullptr || !body->has_property(HAVOK_PROPERTY_PARKING_BODY) ||
        !body->has_property(HAVOK_PROPERTY_ZONE_ID)) {
        return OBJECT_HANDLE_NONE;
    }
    const auto zone_id = static_cast<uint16_t>(body->get_property(HAVOK_PROPERTY_ZONE_ID) & 0xFFFF);
    const vehicle* const v = parked_vehicle_from_zone_child(zone_id, key);
    return v != nullptr ? v->handle : OBJECT_HANDLE_NONE;
}

}  // namespace

void vehicle_body_set_part_index(hkpWorldObject* body, int32_t part)
{
    if (body != nullptr && part >= 0) {
        body->add_property(HAVOK_PROPERTY_VEHICLE_PART, static_cast<uint64_t>(part));
    }
}

int32_t vehicle_body_part_index(const hkpWorldObject* body)
{
    return body != nullptr && body->has_property(HAVOK_PROPERTY_VEHICLE_PART)
               ? static_cast<int32_t>(body->get_property(HAVOK_PROPERTY_VEHICLE_PART))
               : -1;
}

object_handle parked_vehicle_from_body_chain(const hkpWorldObject* root, const uint32_t* root_first_keys)
{
    return root_first_keys != nullptr ? parked_in_child(root, root_first_keys[0]) : OBJECT_HANDLE_NONE;
}

object_handle parked_vehicle_from_key_path(const hkpWorldObject* object, const uint32_t* leaf_first_keys, int32_t count)
{
    // The root's key is the last one given; a path shorter than the keys
    // kept per contact ends in invalid keys.
    int32_t last = count - 1;
    while (leaf_first_keys != nullptr && last >= 0 && leaf_first_keys[last] == hk_invalid_shape_key) {
        --last;
    }
    return leaf_first_keys != nullptr && last >= 0 ? parked_in_child(object, leaf_first_keys[last])
                                                   : OBJECT_HANDLE_NONE;
}

int32_t parked_vehicles_in_box(hkpWorldObject* const* bodies, int32_t count, const vector3& centre, const vector3& half,
                               object_handle* out, int32_t capacity)
{
    int32_t found = 0;
    const vector3 lo = centre - half;
    const vector3 hi = centre + half;
    for (int32_t i = 0; i < count && found < capacity; ++i) {
        const hkpWorldObject* const body = bodies[i];
        if (body == nullptr || body->broad_phase_type() != BROAD_PHASE_ENTITY ||
            !body->has_property(HAVOK_PROPERTY_PARKING_BODY)) {
            continue;
        }
        const hkpShape* const root = hk_shape_container_root(body->shape());
        if (root == nullptr || root->type() != HK_SHAPE_LIST) {
            continue;
        }
        const auto* const list = static_cast<const hkpListShape*>(root);
        const hk_transform place = static_cast<const hkpRigidBody*>(body)->transform();
        for (uint32_t key = 0; key < list->child_count() && found < capacity; ++key) {
            const bbox box = list->child(key)->aabb(place, 0.0f);
            const bool overlaps = box.min.x <= hi.x && box.max.x >= lo.x && box.min.y <= hi.y && box.max.y >= lo.y &&
                                  box.min.z <= hi.z && box.max.z >= lo.z;
            const object_handle parked = overlaps ? parked_in_child(body, key) : OBJECT_HANDLE_NONE;
            if (parked != OBJECT_HANDLE_NONE) {
                out[found++] = parked;
            }
        }
    }
    return found;
}
