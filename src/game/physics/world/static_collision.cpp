#include "game/physics/world/static_collision.h"

#include "game/physics/havok_body.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_world.h"
#include "lib/jolib/util/containers/llp_allocator.h"
#include "lib/jolib/util/math/quaternion.h"

namespace {

struct static_collision_instance {
    hkpRigidBody* body = nullptr;  // null while the record is free
};

// The pool, made and registered at start-up: its rings change under its own
// lock, which world loading takes from its thread.
llp_allocator<static_collision_instance> g_static_collision_pool("Static collision mesh instances", "Undefined Group",
                                                                 STATIC_COLLISION_INSTANCE_COUNT, nullptr, false,
                                                                 false);

}  // namespace

bool static_collision_mesh_read(static_collision_mesh* mesh, size_t* cursor, const void* buffer, size_t size)
{
    if (mesh == nullptr || cursor == nullptr) {
        return false;
    }
    return hkp_static_mesh_read(buffer, size, *cursor, *mesh);
}

hkpShape* static_collision_mesh_build_shape(const static_collision_mesh& mesh)
{
    // Meshes take the convex radius every other shape of the world has
    // (0.005): bodies rest 5 mm above the triangles.
    return hkp_static_mesh_build_shape(mesh, STATIC_COLLISION_MESH_RADIUS);
}

uint16_t static_collision_instance_add(hkpShape* shape, const float transform[12], uint16_t zone_id)
{
    llp_allocator<static_collision_instance>& p = g_static_collision_pool;
    static_collision_instance* const record = p.take();
    if (record == nullptr) {
        return STATIC_COLLISION_INSTANCE_NONE;
    }
    const matrix33 rows{{transform[0], transform[1], transform[2]},
                        {transform[3], transform[4], transform[5]},
                        {transform[6], transform[7], transform[8]}};
    hkpRigidBodyCinfo info;
    info.shape = shape;
    info.motion_type = MOTION_FIXED;
    info.position = vector3{transform[9], transform[10], transform[11]};
    quaternion_from_matrix(&info.rotation, rows);
    info.friction = 1.0f;
    info.restitution = 1.0f;
    info.collision_filter_info = STATIC_COLLISION_FILTER_INFO;
    // Contact points keep the triangle's key, which the contact code reads.
    info.num_shape_keys_in_contact_point_properties = 4;
    hkpRigidBody* const body = havok_body_from_handle(havok_rigid_body_create(info));
    if (body == nullptr) {
        p.give_back(record);
        return STATIC_COLLISION_INSTANCE_NONE;
    }
    body->add_property(HAVOK_PROPERTY_ZONE_ID, zone_id);
    record->body = body;
    // From the loader's thread the world takes the body at its next step.
    havok_world_add_body(body);
    return static_cast<uint16_t>(p.index_of(record));
}

const hkpShape* static_collision_instance_shape(uint16_t index)
{
    llp_allocator<static_collision_instance>& p = g_static_collision_pool;
    if (index >= STATIC_COLLISION_INSTANCE_COUNT || p.records == nullptr) {
        return nullptr;
    }
    const hkpRigidBody* const body = p.records[index].payload.body;
    return body != nullptr ? body->shape() : nullptr;
}

void static_collision_instance_remove(uint16_t index)
{
    if (index >= STATIC_COLLISION_INSTANCE_COUNT) {
        return;
    }
    llp_allocator<static_collision_instance>& p = g_static_collision_pool;
    if (p.records == nullptr) {
        return;
    }
    static_collision_instance* const record = &p.records[index].payload;
    hkpRigidBody* const body = record->body;
    // A free record (never added, or removed already) is left alone.
    if (body == nullptr) {
        return;
    }
    record->body = nullptr;
    havok_world_remove_body(body);
    havok_rigid_body_release(havok_rigid_body_get_id(body));
    p.give_back(record);
}
