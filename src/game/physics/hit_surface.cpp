#include "game/physics/hit_surface.h"

#include <cstring>

#include "game/objects/general_movers.h"
#include "game/objects/object_handle.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_shape_table.h"
#include "game/vehicle/vehicle.h"
#include "platform/physics/physics.h"

namespace {

constexpr int32_t k_max_path = 8;

void reset(havok_hit_detail* detail)
{
    *detail = havok_hit_detail{};
}

// Stores a root-first path of `count` keys, or leaves it empty when it is
// deeper than 7.
void store_path(havok_hit_detail* detail, const uint32_t* root_first, int32_t count)
{
    if (count > HAVOK_HIT_PATH_KEYS) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        detail->keys[i] = static_cast<int32_t>(root_first[i]);
    }
    detail->keys[count] = -1;
}

// The triangle a root-first path ends on: walks from the object's shape
// (a tree is stripped, a list key picks a child, a mesh key is a triangle).
// With tree_only the mesh must sit under a tree.
bool mesh_surface(havok_hit_detail* detail, const hkpWorldObject* object, const uint32_t* root_first, int32_t count,
                  bool tree_only)
{
    const hkpShape* shape = object->shape();
    for (int32_t i = 0; shape != nullptr && i < count && i < k_max_path; ++i) {
        bool under_tree = false;
        if (shape->type() == HK_SHAPE_MOPP) {
            shape = static_cast<const hkpMoppBvTreeShape*>(shape)->child();
            under_tree = true;
        }
        if (shape->type() == HK_SHAPE_LIST) {
            shape = static_cast<const hkpListShape*>(shape)->child(root_first[i]);
            continue;
        }
        // A placement's child is key 0 of its own level.
        if (shape->type() == HK_SHAPE_TRANSFORM && !under_tree) {
            shape = root_first[i] == 0 ? static_cast<const hkpTransformShape*>(shape)->child() : nullptr;
            continue;
        }
        if (shape->type() != HK_SHAPE_EXTENDED_MESH || (tree_only && !under_tree)) {
            return false;
        }
        const auto* const mesh = static_cast<const hkpExtendedMeshShape*>(shape);
        if (mesh->subpart_bits() != 0 || !mesh->triangle_has_attribute(root_first[i])) {
            return false;
        }
        const uint16_t word = mesh->triangle_attribute(root_first[i]);
        detail->surface_id = word & 0xFF;
        detail->surface_flags = word >> 8;
        return true;
    }
    return false;
}

// Mover, then parked vehicle; false when neither decided the surface.
bool object_surface(havok_hit_detail* detail, const hkpWorldObject* object, int32_t touched_key, object_handle parked,
                    const vector3& point)
{
    if (hit_surface_of_mover(detail, object, touched_key)) {
        return true;
    }
    return object->has_property(HAVOK_PROPERTY_PARKING_BODY) && parked != OBJECT_HANDLE_NONE &&
           hit_surface_of_vehicle(detail, parked, point);
}

}  // namespace

bool hit_surface_of_mover(havok_hit_detail* detail, const hkpWorldObject* object, int32_t key)
{
    if (object == nullptr || general_mover_from_handle(havok_body_get_object(object), false) == nullptr) {
        return false;
    }
    const uint8_t* const pieces = havok_shape_piece_info(havok_body_get_shape_index(object));
    if (pieces == nullptr) {
        return false;
    }
    const uint32_t sub_shape = key == -1 ? 0 : static_cast<uint32_t>(key);
    uint32_t piece_count = 0;
    std::memcpy(&piece_count, pieces + HAVOK_PIECE_COUNT_OFFSET, sizeof(piece_count));
    if (sub_shape >= piece_count) {
        return false;
    }
    int16_t surface = 0;
    std::memcpy(&surface,
                pieces + HAVOK_PIECE_SLOTS_OFFSET + sub_shape * HAVOK_PIECE_SLOT_SIZE + HAVOK_PIECE_SURFACE_OFFSET,
                sizeof(surface));
    detail->surface_id = surface;
    return true;
}

bool hit_surface_of_vehicle(havok_hit_detail* detail, object_handle vehicle_handle, const vector3& point)
{
    const vehicle* const v = vehicle_from_handle(vehicle_handle, false);
    if (v == nullptr) {
        return false;
    }
    const vehicle_part* const part = vehicle_nearest_part(v, point, 0);
    detail->surface_id = part != nullptr && vehicle_part_distance_sq(part, v, point) <= 0.01f
                             ? vehicle_part_surface(part)
                             : HAVOK_MATERIAL_VEHICLE;
    detail->surface_flags = 0;
    return true;
}

void hit_detail_from_body_chain(havok_hit_detail* detail, const hkpWorldObject* root, const uint32_t* root_first_keys,
                                const vector3& point)
{
    reset(detail);
    if (root == nullptr) {
        return;
    }
    int32_t count = 0;
    while (root_first_keys != nullptr && count < k_max_path && root_first_keys[count] != hk_invalid_shape_key) {
        ++count;
    }
    store_path(detail, root_first_keys, count);
    const int32_t touched = count > 0 ? static_cast<int32_t>(root_first_keys[count - 1]) : -1;
    const object_handle parked = root->has_property(HAVOK_PROPERTY_PARKING_BODY)
                                     ? parked_vehicle_from_body_chain(root, root_first_keys)
                                     : OBJECT_HANDLE_NONE;
    if (!object_surface(detail, root, touched, parked, point)) {
        mesh_surface(detail, root, root_first_keys, count, false);
    }
}

void hit_detail_from_key_path(havok_hit_detail* detail, const hkpWorldObject* object, const uint32_t* leaf_first_keys,
                              int32_t count, const vector3& point)
{
    reset(detail);
    if (object == nullptr || leaf_first_keys == nullptr || count <= 0) {
        return;
    }
    const int32_t touched = static_cast<int32_t>(leaf_first_keys[0]);
    const object_handle parked = object->has_property(HAVOK_PROPERTY_PARKING_BODY)
                                     ? parked_vehicle_from_key_path(object, leaf_first_keys, count < 4 ? count : 4)
                                     : OBJECT_HANDLE_NONE;
    if (object_surface(detail, object, touched, parked, point)) {
        return;
    }
    // A path deeper than 7 is not stored, but the triangle is still looked
    // up along its first 8 levels from the root.
    uint32_t root_first[k_max_path];
    const int32_t used = count < k_max_path ? count : k_max_path;
    for (int32_t i = 0; i < used; ++i) {
        root_first[i] = leaf_first_keys[count - 1 - i];
    }
    if (count <= HAVOK_HIT_PATH_KEYS) {
        store_path(detail, root_first, count);
    }
    mesh_surface(detail, object, root_first, used, true);
}
