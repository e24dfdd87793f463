// Hit surfaces: a mover's piece surfaces, a parked vehicle's parts and the
// attribute words of mesh triangles, with the key paths kept beside them.
#include "game/physics/hit_surface.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/objects/general_movers.h"
#include "game/vehicle/vehicle.h"
#include "physdata/physdata_write.h"
#include "physics_test_world.h"

namespace {

using physics_test::physics_fixture;

class hit_surface : public physics_fixture {
protected:
    void TearDown() override
    {
        for (hkpRigidBody* b : made) {
            b->remove_reference();
        }
        physics_fixture::TearDown();
    }

    hkpRigidBody* body(hkpShape* shape)
    {
        hkpRigidBodyCinfo info;
        info.shape = shape;
        info.motion_type = MOTION_FIXED;
        made.push_back(new hkpRigidBody(info));
        return made.back();
    }

    std::vector<hkpRigidBody*> made;
};

// Two triangles of a quad with attribute words 0x0105 and 0x0207.
hkp_triangles_subpart quad(bool with_words)
{
    hkp_triangles_subpart part;
    part.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    part.indices = {0, 1, 2, 0, 2, 3};
    if (with_words) {
        part.attributes = {0x0105, 0x0207};
    }
    return part;
}

TEST_F(hit_surface, mesh_triangles_give_their_attribute_words)
{
    hk_ref<hkpShape> mesh(new hkpExtendedMeshShape({quad(true)}, 0));
    hk_ref<hkpShape> tree(new hkpMoppBvTreeShape(mesh.get(), {1}));
    hk_ref<hkpShape> bare(new hkpExtendedMeshShape({quad(false)}, 0));
    hk_ref<hkpShape> bare_tree(new hkpMoppBvTreeShape(bare.get(), {1}));
    hkpRigidBody* const ground = body(tree.get());
    hkpRigidBody* const flat = body(mesh.get());
    hkpRigidBody* const static_body = body(bare_tree.get());
    struct row {
        const char* what;
        hkpRigidBody* object;
        uint32_t key;
        bool contact;  // a contact's leaf-first path
        int32_t id;
        int32_t flags;
    };
    const row rows[] = {
        {"a ray on triangle 0", ground, 0, false, 5, 1},
        {"a ray on triangle 1", ground, 1, false, 7, 2},
        {"a contact on a tree over the mesh", ground, 1, true, 7, 2},
        {"a ray on a mesh without a tree", flat, 0, false, 5, 1},
        {"a contact counts only the tree form", flat, 0, true, -1, -1},
        {"a mesh without attribute words", static_body, 0, false, -1, -1},
        {"a key past the triangles", ground, 9, false, -1, -1},
    };
    for (const row& r : rows) {
        havok_hit_detail detail;
        detail.fraction = 0.5f;
        const uint32_t keys[2] = {r.key, hk_invalid_shape_key};
        if (r.contact) {
            hit_detail_from_key_path(&detail, r.object, keys, 1, {0, 0, 0});
        } else {
            hit_detail_from_body_chain(&detail, r.object, keys, {0, 0, 0});
        }
        EXPECT_EQ(detail.surface_id, r.id) << r.what;
        EXPECT_EQ(detail.surface_flags, r.flags) << r.what;
        EXPECT_EQ(detail.keys[0], static_cast<int32_t>(r.key)) << r.what;
        EXPECT_EQ(detail.keys[1], -1) << r.what;
        EXPECT_EQ(detail.fraction, 0.0f) << r.what;
    }
}

TEST_F(hit_surface, an_eight_key_path_stays_empty_and_the_surface_still_resolves)
{
    // Seven lists of one child over a tree over the mesh: eight keys.
    hk_ref<hkpShape> mesh(new hkpExtendedMeshShape({quad(true)}, 0));
    hkpShape* shape = new hkpMoppBvTreeShape(mesh.get(), {1});
    for (int i = 0; i < 7; ++i) {
        hkpShape* const list = new hkpListShape({shape});
        shape->remove_reference();
        shape = list;
    }
    hk_ref<hkpShape> deep(shape);
    hkpRigidBody* const object = body(deep.get());
    const uint32_t leaf_first[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    havok_hit_detail detail;
    hit_detail_from_key_path(&detail, object, leaf_first, 8, {0, 0, 0});
    EXPECT_EQ(detail.keys[0], -1);
    EXPECT_EQ(detail.surface_id, 7);
    const uint32_t root_first[9] = {0, 0, 0, 0, 0, 0, 0, 1, hk_invalid_shape_key};
    hit_detail_from_body_chain(&detail, object, root_first, {0, 0, 0});
    EXPECT_EQ(detail.keys[0], -1);
    EXPECT_EQ(detail.surface_id, 7);
    // One level less: seven keys are kept, root first.
    auto* const inner = const_cast<hkpShape*>(static_cast<hkpListShape*>(deep.get())->child(0));
    const uint32_t seven[7] = {1, 0, 0, 0, 0, 0, 0};
    hit_detail_from_key_path(&detail, body(inner), seven, 7, {0, 0, 0});
    EXPECT_EQ(detail.keys[6], 1);
    EXPECT_EQ(detail.keys[7], -1);
    EXPECT_EQ(detail.surface_id, 7);
}

TEST_F(hit_surface, a_movers_piece_surface_and_a_parked_vehicles_part)
{
    physdata_collision_entry e;
    e.shape = physdata_list({physdata_box({1, 1, 1}, 0.01f), physdata_box({1, 1, 1}, 0.01f)});
    physdata_piece first;
    first.surface_id = 11;
    physdata_piece second;
    second.surface_id = 12;
    e.pieces = {first, second};
    physdata_collision_entry other;
    other.shape = physdata_sphere(1.0f);
    std::vector<uint8_t> file = physdata_write_collision_file(7, 0, {e, other});
    int32_t indices[2];
    ASSERT_TRUE(havok_collision_file_load(nullptr, file.data(), file.size(), indices, 2, nullptr, false));

    auto* const mover = create_at<general_mover>(OBJECT_TYPE_GENERAL_MOVER, {0, 0, 0});
    hkpRigidBody* const b = body(havok_shape_from_index(indices[0]));
    b->add_property(HAVOK_PROPERTY_OWNER, mover->handle);
    b->add_property(HAVOK_PROPERTY_SHAPE_INDEX, static_cast<uint64_t>(indices[0]));
    havok_hit_detail detail;
    EXPECT_TRUE(hit_surface_of_mover(&detail, b, -1));
    EXPECT_EQ(detail.surface_id, 11) << "key -1 is sub-shape 0";
    EXPECT_EQ(detail.surface_flags, -1);
    const uint32_t keys[2] = {1, hk_invalid_shape_key};
    hit_detail_from_body_chain(&detail, b, keys, {0, 0, 0});
    EXPECT_EQ(detail.surface_id, 12);
    EXPECT_FALSE(hit_surface_of_mover(&detail, b, 2)) << "no third piece";

    auto* const v = create_at<vehicle>(OBJECT_TYPE_VEHICLE, {0, 0, 0});
    const vehicle_part parts[] = {{{{-1, 0, -2}, {1, 1, 2}}, VEHICLE_PART_FLAG_GLASS}};
    v->parts = parts;
    v->part_count = 1;
    havok_hit_detail parked;
    EXPECT_TRUE(hit_surface_of_vehicle(&parked, v->handle, {1.2f, 0.5f, 0}));
    EXPECT_EQ(parked.surface_id, 15) << "0.2 m from its part";
    EXPECT_EQ(parked.surface_flags, 0);
    EXPECT_TRUE(hit_surface_of_vehicle(&parked, v->handle, {1.05f, 0.5f, 0}));
    EXPECT_EQ(parked.surface_id, 9);
    EXPECT_FALSE(hit_surface_of_vehicle(&parked, mover->handle, {0, 0, 0}));
}

}  // namespace
