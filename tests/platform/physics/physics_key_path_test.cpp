#include "platform/physics/physics_fixture.h"

namespace {

constexpr uint32_t k_no_shape_key = hk_invalid_shape_key;

/// A ground of nested containers: child 0 a placed box at x = 20, child 1
/// the quad mesh (triangle 0 where x > z, triangle 1 where x < z), child 2
/// a tree over a list of a sphere at x = -20 and a box at (-20, 1, 10).
struct nested_ground {
    hk_ref<hkpShape> box{new hkpBoxShape({1, 1, 1}, 0.0f)};
    hk_ref<hkpShape> small_box{new hkpBoxShape({0.5f, 0.5f, 0.5f}, 0.0f)};
    hk_ref<hkpShape> sphere{new hkpSphereShape(1.0f)};
    hk_ref<hkpShape> placed_box{new hkpTransformShape(box.get(), {{20, 1, 0}, {0, 0, 0, 1}})};
    hk_ref<hkpShape> quad{make_quad_mesh()};
    hk_ref<hkpShape> moved_sphere{new hkpConvexTranslateShape(sphere.get(), {-20, 1, 0})};
    hk_ref<hkpShape> placed_small{new hkpTransformShape(small_box.get(), {{-20, 1, 10}, {0, 0, 0, 1}})};
    hk_ref<hkpShape> inner{new hkpListShape({moved_sphere.get(), placed_small.get()})};
    hk_ref<hkpShape> tree{new hkpMoppBvTreeShape(inner.get(), {1, 2})};
    hk_ref<hkpShape> root{new hkpListShape({placed_box.get(), quad.get(), tree.get()})};
};

std::vector<uint32_t> path_of(const uint32_t* keys)
{
    return std::vector<uint32_t>(keys, keys + 8);
}

std::vector<uint32_t> path(std::initializer_list<uint32_t> keys)
{
    std::vector<uint32_t> out(keys);
    out.resize(8, k_no_shape_key);
    return out;
}

TEST(physics_key_path, hits_name_every_container_level_from_the_root)
{
    nested_ground g;
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    // Placed away from the origin and turned: paths are found in the
    // shape's own frame.
    hkpRigidBodyCinfo ci;
    ci.shape = g.root.get();
    ci.motion_type = MOTION_FIXED;
    ci.position = {100, 0, 0};
    ci.rotation = {0, 1, 0, 0};  // half a turn about y: x -> -x, z -> -z
    hk_ref<hkpRigidBody> ground(new hkpRigidBody(ci));
    world->add_entity(ground.get());

    struct row {
        float x, z;  // in the ground's frame
        std::vector<uint32_t> keys;
    };
    const row rows[] = {
        {3, -3, path({1, 0})},   // the mesh, triangle 0
        {-3, 3, path({1, 1})},   // the mesh, triangle 1
        {20, 0, path({0, 0})},   // the placed box: the placement's child is key 0
        {-20, 0, path({2, 0})},  // the sphere inside the tree (a convex offset adds no level)
        {-20, 10, path({2, 1, 0})},
    };
    for (const row& r : rows) {
        hkpWorldRayCastInput in;
        in.from = {100 - r.x, 10, -r.z};
        in.to = {100 - r.x, -10, -r.z};
        hkpClosestRayHitCollector hit;
        world->cast_ray(in, hit);
        ASSERT_TRUE(hit.has_hit()) << r.x << " " << r.z;
        EXPECT_EQ(path_of(hit.hit().shape_keys), r.keys) << r.x << " " << r.z;
    }

    // Closest points and linear casts name the same paths.
    hkpAllCdPointCollector near;
    world->get_closest_points(*g.small_box, {{120, 2.1f, -10}, {0, 0, 0, 1}}, 0, 0.2f, near);
    ASSERT_EQ(near.hits.size(), 1u);
    EXPECT_EQ(path_of(near.hits[0].other_keys), path({2, 1, 0}));
    EXPECT_EQ(near.hits[0].other_key, 2u);
    hkpLinearCastInput cast;
    cast.to = {97, -5, 3};
    hkpClosestCdPointCollector swept;
    ASSERT_TRUE(world->linear_cast(*g.sphere, {{97, 5, 3}, {0, 0, 0, 1}}, 0, cast, swept, nullptr));
    ASSERT_TRUE(swept.has_hit());
    EXPECT_EQ(path_of(swept.hit().other_keys), path({1, 0}));
}

TEST(physics_key_path, lists_are_swept_child_by_child_and_meshes_not_at_all)
{
    nested_ground g;
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    add_fixed(*world, g.quad.get());
    hk_ref<hkpShape> foot(new hkpSphereShape(0.25f));
    hk_ref<hkpShape> left(new hkpConvexTranslateShape(foot.get(), {-1, 0, 0}));
    hk_ref<hkpShape> right(new hkpConvexTranslateShape(foot.get(), {1, -1, 0}));  // the lower foot lands first
    hk_ref<hkpShape> feet(new hkpListShape({left.get(), right.get()}));
    hkpLinearCastInput in;
    in.to = {0, -10, 0};
    in.start_point_tolerance = 0.5f;
    hkpAllCdPointCollector hits;
    hkpAllCdPointCollector start;
    ASSERT_TRUE(world->linear_cast(*feet, {{0, 10, 0}, {0, 0, 0, 1}}, 0, in, hits, &start));
    hits.sort_hits();
    ASSERT_FALSE(hits.hits.empty());
    // The right foot's bottom (y = 10 - 1 - 0.25) reaches the mesh's surface
    // (its radius 0.05 above y = 0) first.
    EXPECT_NEAR(hits.hits[0].distance, 8.7f / 20.0f, 1e-3f);
    EXPECT_TRUE(start.hits.empty());
    // Starting with the lower foot 0.1 above the mesh's triangles: one start
    // point (closest points measure to the triangles themselves).
    hkpAllCdPointCollector near_hits;
    ASSERT_TRUE(world->linear_cast(*feet, {{0, 1.35f, 0}, {0, 0, 0, 1}}, 0, in, near_hits, &start));
    ASSERT_EQ(start.hits.size(), 1u);
    EXPECT_NEAR(start.hits[0].distance, 0.1f, 2e-3f);

    hkpClosestCdPointCollector no_hit;
    EXPECT_FALSE(world->linear_cast(*g.root, {{0, 10, 0}, {0, 0, 0, 1}}, 0, in, no_hit, nullptr));
    EXPECT_FALSE(world->linear_cast(*g.quad, {{0, 10, 0}, {0, 0, 0, 1}}, 0, in, no_hit, nullptr));
}

TEST(physics_key_path, contact_points_name_the_mesh_triangle_under_the_list_child)
{
    nested_ground g;
    struct listener final : hkpContactListener {
        hkpRigidBody* ground = nullptr;
        std::vector<std::vector<uint32_t>> paths;
        std::vector<uint32_t> first;
        void contact_point_callback(hkpContactPointEvent& ev) override
        {
            int const side = ev.body[0] == ground ? 0 : 1;
            paths.push_back(path_of(ev.shape_key_path[side]));
            first.push_back(ev.shape_key[side]);
        }
    } l;
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    world->add_contact_listener(&l);
    l.ground = add_fixed(*world, g.root.get());
    add_dynamic(*world, g.small_box.get(), {3, 1, -3});
    for (int i = 0; i < 60; ++i) {
        world->step(1.0f / 60.0f);
    }
    ASSERT_FALSE(l.paths.empty());
    for (size_t i = 0; i < l.paths.size(); ++i) {
        EXPECT_EQ(l.paths[i], path({1, 0}));
        EXPECT_EQ(l.first[i], 1u);
    }
}

}  // namespace
