#include "game/physics/world/static_collision.h"

#include <mutex>

#include "game/physics/havok_body.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_world.h"
#include "lib/jolib/util/math/quaternion.h"

namespace {

// Records 0-2999, then the heads of the free and used rings.
constexpr int32_t FREE_HEAD = STATIC_COLLISION_INSTANCE_COUNT;
constexpr int32_t USED_HEAD = STATIC_COLLISION_INSTANCE_COUNT + 1;

struct static_collision_instance {
    hkpRigidBody* body = nullptr;
    int32_t next = 0;
    int32_t prev = 0;
};

struct instance_pool {
    std::mutex lock;
    static_collision_instance records[STATIC_COLLISION_INSTANCE_COUNT + 2];

    instance_pool()
    {
        for (int32_t head : {FREE_HEAD, USED_HEAD}) {
            records[head].next = head;
            records[head].prev = head;
        }
        for (int32_t i = 0; i < STATIC_COLLISION_INSTANCE_COUNT; ++i) {
            append(FREE_HEAD, i);
        }
    }

    void unlink(int32_t i)
    {
        records[records[i].prev].next = records[i].next;
        records[records[i].next].prev = records[i].prev;
    }

    void append(int32_t head, int32_t i)
    {
        const int32_t last = records[head].prev;
        records[i].prev = last;
        records[i].next = head;
        records[last].next = i;
        records[head].prev = i;
    }
};

instance_pool& pool()
{
    static instance_pool p;
    return p;
}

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
    instance_pool& p = pool();
    int32_t index = 0;
    {
        const std::lock_guard<std::mutex> guard(p.lock);
        index = p.records[FREE_HEAD].next;
        if (index == FREE_HEAD) {
            return STATIC_COLLISION_INSTANCE_NONE;
        }
        p.unlink(index);
        p.append(USED_HEAD, index);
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
    p.records[index].body = body;
    if (body != nullptr) {
        body->add_property(HAVOK_PROPERTY_ZONE_ID, zone_id);
        if (physics_world() != nullptr) {
            physics_world()->add_entity(body);
        }
    }
    return static_cast<uint16_t>(index);
}

void static_collision_instance_remove(uint16_t index)
{
    if (index >= STATIC_COLLISION_INSTANCE_COUNT) {
        return;
    }
    instance_pool& p = pool();
    hkpRigidBody* const body = p.records[index].body;
    // A record whose body is already gone is not released twice.
    if (body != nullptr) {
        if (body->world() != nullptr) {
            body->world()->remove_entity(body);
        }
        havok_rigid_body_release(havok_rigid_body_get_id(body));
        p.records[index].body = nullptr;
    }
    const std::lock_guard<std::mutex> guard(p.lock);
    p.unlink(index);
    p.append(FREE_HEAD, index);
}
