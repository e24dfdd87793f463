#include "game/vehicle/vehicle.h"

#include "game/physics/physics_trace.h"
#include "lib/jolib/util/math/bbox.h"
#include "lib/jolib/util/math/vector.h"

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

object_handle parked_vehicle_from_body_chain(const hkpWorldObject*, const uint32_t*)
{
    return OBJECT_HANDLE_NONE;
}

object_handle parked_vehicle_from_key_path(const hkpWorldObject*, const uint32_t*, int32_t)
{
    return OBJECT_HANDLE_NONE;
}

vehicle* parked_vehicle_from_zone_child(uint16_t, uint32_t)
{
    return nullptr;
}
