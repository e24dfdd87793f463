// The physics tests run on a real physics world over a real object world:
// each case creates both and tears both down. World creation turns
// flush-to-zero on for the thread; the fixture puts the control word back
// so the other cases' arithmetic is not affected.
#pragma once

#include <xmmintrin.h>

#include <vector>

#include "game/camera/camera.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/objects/object_test_world.h"
#include "game/physics/havok_body.h"
#include "game/physics/havok_body_properties.h"
#include "game/physics/havok_game_filter.h"
#include "game/physics/havok_raycast.h"
#include "game/physics/havok_shape_table.h"
#include "game/physics/havok_world.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "platform/physics/physics_fixture.h"

namespace physics_test {

class physics_fixture : public object_test::world_fixture {
protected:
    void SetUp() override
    {
        object_test::world_fixture::SetUp();
        saved_csr = _mm_getcsr();
        frame_timer_reset();
        multi_core_stop();
        camera_state.position = vector3{0.0f, 0.0f, 0.0f};
        havok_world_create();
        physics_reset();
    }

    void TearDown() override
    {
        for (const havok_body_handle body : bodies) {
            havok_body_destroy(body);
        }
        physics_clear();
        havok_world_destroy();
        _mm_setcsr(saved_csr);
        object_test::world_fixture::TearDown();
    }

    // A box body by handle, kept for the teardown, with a solid box's
    // inertia (the creation's own box rule keeps two axes at 0.001, which
    // makes stacks tumble).
    havok_body_handle box(const vector3& centre, const vector3& size, uint32_t filter, bool fixed,
                          object_handle owner = OBJECT_HANDLE_NONE)
    {
        havok_body_desc desc;
        desc.shape_kind = HAVOK_SHAPE_BOX;
        desc.position = centre;
        desc.box_size = size;
        desc.filter_info = filter;
        desc.owner = owner;
        desc.flags = (fixed ? HAVOK_BODY_FLAG_FIXED : 0) | HAVOK_BODY_FLAG_INERTIA_GIVEN;
        const float m = desc.mass / 12.0f;
        desc.inertia = matrix33{{m * (size.y * size.y + size.z * size.z), 0.0f, 0.0f},
                                {0.0f, m * (size.x * size.x + size.z * size.z), 0.0f},
                                {0.0f, 0.0f, m * (size.x * size.x + size.y * size.y)}};
        const havok_body_handle body = havok_body_create(&desc);
        EXPECT_NE(body, HAVOK_BODY_NONE);
        bodies.push_back(body);
        return body;
    }

    // Steps the world `n` passes at a fixed rate.
    void step(int n, float rate = 60.0f)
    {
        for (int i = 0; i < n; ++i) {
            frame_timer_update(false, 0.0f, rate, 0);
            havok_world_step();
        }
    }

    // A zone's parking body in the world (its word, property 19, the zone
    // id) of `count` children 2 m apart along x from `first`, each a 1 m box
    // placed by a transform with the zone id; `nested` puts each box in a
    // list of its own so that a hit names two keys. The caller takes it out
    // of the world and releases it.
    static hkpRigidBody* parking_body(const vector3& first, int count, uint16_t zone_id, bool nested)
    {
        std::vector<hkpShape*> children;
        for (int i = 0; i < count; ++i) {
            hkpShape* cube = new hkpBoxShape({0.5f, 0.5f, 0.5f});
            if (nested) {
                hkpShape* const one = new hkpListShape({cube});
                cube->remove_reference();
                cube = one;
            }
            hk_transform place;
            place.translation = first + vector3{2.0f * static_cast<float>(i), 0.0f, 0.0f};
            children.push_back(new hkpTransformShape(cube, place, zone_id));
            cube->remove_reference();
        }
        hkpShape* const list = new hkpListShape(children);
        for (hkpShape* const child : children) {
            child->remove_reference();
        }
        hkpShape* const tree = new hkpMoppBvTreeShape(list, {1});
        list->remove_reference();
        hkpRigidBody* const body = add_parking_body(tree, zone_id);
        tree->remove_reference();
        return body;
    }

    // A fixed body over the shape (it takes its own reference), outside the
    // world, keeping `keys_kept` shape keys per contact point.
    static hkpRigidBody* fixed_body(hkpShape* shape, uint32_t word, uint8_t keys_kept = 0)
    {
        hkpRigidBodyCinfo info;
        info.shape = shape;
        info.motion_type = MOTION_FIXED;
        info.collision_filter_info = word;
        info.num_shape_keys_in_contact_point_properties = keys_kept;
        return new hkpRigidBody(info);
    }

    // A tree over a 20 m quad of two triangles at height y around (x, z):
    // triangle 0 (attribute 0x0105) where local x > z, triangle 1 (0x0207)
    // where x < z. The caller releases it.
    static hkpShape* quad_mesh_tree(float x, float y, float z)
    {
        hkp_triangles_subpart part;
        part.vertices = {{x - 10, y, z - 10}, {x + 10, y, z - 10}, {x + 10, y, z + 10}, {x - 10, y, z + 10}};
        part.indices = {0, 1, 2, 0, 2, 3};
        part.attributes = {0x0105, 0x0207};
        hkpShape* const mesh = new hkpExtendedMeshShape({part}, 0);
        hkpShape* const tree = new hkpMoppBvTreeShape(mesh, {1});
        mesh->remove_reference();
        return tree;
    }

    // A zone's parking body over the tree (which it holds a reference on)
    // in the world: its word, property 19 and the zone id.
    static hkpRigidBody* add_parking_body(hkpShape* tree, uint16_t zone_id)
    {
        hkpRigidBody* const body = fixed_body(tree, HAVOK_FILTER_PARKED_VEHICLE);
        body->add_property(HAVOK_PROPERTY_PARKING_BODY, 1);
        body->add_property(HAVOK_PROPERTY_ZONE_ID, zone_id);
        physics_world()->add_entity(body);
        return body;
    }

    unsigned saved_csr = 0;
    std::vector<havok_body_handle> bodies;
};

// The first hit of a ray from `from` to `to` on the level filter (89), as
// the ground queries cast; false without one.
inline bool first_hit(const vector3& from, const vector3& to, havok_query_hit* out)
{
    havok_query_input query;
    query.start = from;
    query.end = to;
    query.filter_info = 89;
    havok_query_result_list hits;
    const bool hit = havokRaycast(&query, &hits, true);
    if (hit) {
        *out = hits.entries[0];
    }
    havok_query_result_list_free(&hits);
    return hit;
}

}  // namespace physics_test
