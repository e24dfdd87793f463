#include <cmath>

#include "platform/physics/physics_fixture.h"

namespace {

hkpWorldRayCastInput down_ray(float x, float z)
{
    hkpWorldRayCastInput in;
    in.from = {x, 10.0f, z};
    in.to = {x, -10.0f, z};
    return in;
}

TEST(physics_ray, mesh_hit_gives_fraction_normal_triangle_key_and_attribute)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpExtendedMeshShape> mesh(make_quad_mesh());
    hkpRigidBody* ground = add_fixed(*world, mesh.get());

    struct row {
        float x, z;
        uint32_t key;
        uint16_t attribute;
    };
    // Triangle 0 covers x > z, triangle 1 x < z.
    for (const row& r : {row{3.0f, -3.0f, 0u, 0x0105}, row{-3.0f, 3.0f, 1u, 0x0207}}) {
        hkpClosestRayHitCollector hits;
        world->cast_ray(down_ray(r.x, r.z), hits);
        ASSERT_TRUE(hits.has_hit());
        EXPECT_NEAR(hits.hit().hit_fraction, 0.5f, 1e-5f);
        EXPECT_NEAR(hits.hit().normal.y, 1.0f, 1e-5f);
        EXPECT_EQ(hits.hit().root_collidable, ground);
        EXPECT_EQ(hits.hit().shape_keys[0], r.key);
        EXPECT_EQ(hits.hit().shape_keys[1], hk_invalid_shape_key);
        EXPECT_EQ(mesh->triangle_attribute(hits.hit().shape_keys[0]), r.attribute);
    }
    hkpClosestRayHitCollector miss;
    world->cast_ray(down_ray(8.0f, 0.0f), miss);
    EXPECT_FALSE(miss.has_hit());
}

TEST(physics_ray, closest_keeps_the_nearest_and_all_sorts_by_fraction)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> slab(new hkpBoxShape({2.0f, 0.5f, 2.0f}, 0.0f));
    hkpRigidBody* low = add_fixed(*world, slab.get(), {0, -0.5f, 0});
    hkpRigidBody* high = add_fixed(*world, slab.get(), {0, 4.5f, 0});
    hkpClosestRayHitCollector closest;
    world->cast_ray(down_ray(0, 0), closest);
    ASSERT_TRUE(closest.has_hit());
    EXPECT_EQ(closest.hit().root_collidable, high);
    EXPECT_NEAR(closest.hit().hit_fraction, 0.25f, 1e-5f);

    hkpAllRayHitCollector all;
    world->cast_ray(down_ray(0, 0), all);
    all.sort_hits();
    ASSERT_EQ(all.hits.size(), 2u);
    EXPECT_EQ(all.hits[0].root_collidable, high);
    EXPECT_EQ(all.hits[1].root_collidable, low);
    EXPECT_NEAR(all.hits[1].hit_fraction, 0.5f, 1e-5f);

    // One body alone, no world.
    hkpClosestRayHitCollector single;
    hkpWorld::cast_ray_object(*low, down_ray(0, 0), single);
    ASSERT_TRUE(single.has_hit());
    EXPECT_NEAR(single.hit().hit_fraction, 0.5f, 1e-5f);
}

/// Refuses rays against objects whose filter word is 7, and list children
/// whose own filter word is 7.
struct query_word_filter final : hkpCollisionFilter {
    bool is_collision_enabled(const hkpCollidable& a, const hkpCollidable& b) const override
    {
        return a.filter_info != 7 && b.filter_info != 7;
    }
    bool is_ray_enabled(const hkpWorldRayCastInput&, const hkpCollidable& c) const override
    {
        return c.filter_info != 7;
    }
    bool is_ray_child_enabled(const hkpWorldRayCastInput&, const hkpCollidable& c, uint32_t key) const override
    {
        const auto* list = static_cast<const hkpListShape*>(hk_shape_container_root(c.shape));
        return list->child_filter_info(key) != 7;
    }
};

TEST(physics_ray, filter_refuses_objects_and_list_children)
{
    hkpWorldCinfo info = test_world_info();
    hk_ref<query_word_filter> filter(new query_word_filter());
    info.collision_filter = filter.get();
    hk_ref<hkpWorld> world(new hkpWorld(info));
    hk_ref<hkpShape> plate(new hkpBoxShape({1, 0.1f, 1}, 0.0f));
    hk_ref<hkpShape> upper(new hkpTransformShape(plate.get(), {{0, 3, 0}, {0, 0, 0, 1}}));
    hk_ref<hkpShape> lower(new hkpBoxShape({1, 0.1f, 1}, 0.0f));
    hk_ref<hkpListShape> list(new hkpListShape({upper.get(), lower.get()}));
    list->set_child_filter_info(0, 7);
    hkpRigidBody* body = add_fixed(*world, list.get());

    hkpWorldRayCastInput in = down_ray(0, 0);
    hkpClosestRayHitCollector unfiltered;
    world->cast_ray(in, unfiltered);
    ASSERT_TRUE(unfiltered.has_hit());
    EXPECT_EQ(unfiltered.hit().shape_keys[0], 0u);

    in.enable_shape_collection_filter = true;
    hkpClosestRayHitCollector filtered;
    world->cast_ray(in, filtered);
    ASSERT_TRUE(filtered.has_hit());
    EXPECT_EQ(filtered.hit().shape_keys[0], 1u);

    body->set_collision_filter_info(7);
    hkpClosestRayHitCollector none;
    world->cast_ray(in, none);
    EXPECT_FALSE(none.has_hit());
}

TEST(physics_linear_cast, sphere_starting_inside_a_wall_reports_a_start_point)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> wall_shape(new hkpBoxShape({0.5f, 5.0f, 5.0f}, 0.0f));
    hkpRigidBody* wall = add_fixed(*world, wall_shape.get(), {0, 0, 0});
    hkpRigidBody* far_wall = add_fixed(*world, wall_shape.get(), {6.0f, 0, 0});
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.3f));

    hkpLinearCastInput in;
    in.to = {4.0f, 0, 0};
    in.start_point_tolerance = 0.01f;
    hkpAllCdPointCollector cast;
    hkpAllCdPointCollector start;
    ASSERT_TRUE(world->linear_cast(*sphere, {{0.4f, 0, 0}, {0, 0, 0, 1}}, 0, in, cast, &start));
    ASSERT_EQ(start.hits.size(), 1u);
    EXPECT_EQ(start.hits[0].other, wall);
    EXPECT_LT(start.hits[0].distance, 0.0f);
    // The wall pushes the sphere out along +x.
    EXPECT_GT(start.hits[0].normal.x, 0.9f);

    // Started clear of the wall: only the far wall, as a cast hit.
    hkpAllCdPointCollector cast2;
    hkpAllCdPointCollector start2;
    ASSERT_TRUE(world->linear_cast(*sphere, {{1.5f, 0, 0}, {0, 0, 0, 1}}, 0, in, cast2, &start2));
    EXPECT_TRUE(start2.hits.empty());
    // The sweep from x 1.5 to 4 meets the far wall's face at 5.5 - 0.3 = 5.2 later than 4: nothing.
    EXPECT_TRUE(cast2.hits.empty());
    in.to = {9.0f, 0, 0};
    hkpClosestCdPointCollector cast3;
    ASSERT_TRUE(world->linear_cast(*sphere, {{1.5f, 0, 0}, {0, 0, 0, 1}}, 0, in, cast3, nullptr));
    ASSERT_TRUE(cast3.has_hit());
    EXPECT_EQ(cast3.hit().other, far_wall);
    EXPECT_NEAR(cast3.hit().distance, (5.2f - 1.5f) / 7.5f, 1e-3f);
    EXPECT_LT(cast3.hit().normal.x, -0.9f);

    // A list sweeps child by child (here like its one child); a mesh does not sweep.
    hk_ref<hkpShape> list(new hkpListShape({sphere.get()}));
    hkpClosestCdPointCollector cast4;
    ASSERT_TRUE(world->linear_cast(*list, {{1.5f, 0, 0}, {0, 0, 0, 1}}, 0, in, cast4, nullptr));
    ASSERT_TRUE(cast4.has_hit());
    EXPECT_EQ(cast4.hit().distance, cast3.hit().distance);
    hk_ref<hkpShape> mesh(make_quad_mesh());
    EXPECT_FALSE(world->linear_cast(*mesh, {{1.5f, 0, 0}, {0, 0, 0, 1}}, 0, in, cast4, nullptr));
}

/// Refuses the children (triangles or list children) whose key is 1.
struct odd_child_filter final : hkpCollisionFilter {
    bool is_collision_enabled(const hkpCollidable&, const hkpCollidable&) const override { return true; }
    bool is_child_collision_enabled(const hkpCollidable&, const hkpCollidable&, uint32_t key) const override
    {
        return key != 1;
    }
};

// Casts and closest-point queries ask the filter about the child they touch,
// as contacts do: a refused triangle or list child is not reported.
TEST(physics_linear_cast, points_on_children_the_filter_refuses_are_dropped)
{
    hkpWorldCinfo info = test_world_info();
    hk_ref<odd_child_filter> filter(new odd_child_filter());
    info.collision_filter = filter.get();
    hk_ref<hkpWorld> world(new hkpWorld(info));
    hk_ref<hkpExtendedMeshShape> mesh(make_quad_mesh());
    hkpRigidBody* ground = add_fixed(*world, mesh.get());
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.25f));
    hkpLinearCastInput in;
    struct row {
        const char* what;
        float x, z;
        bool hit;
    };
    // Triangle 0 covers x > z, triangle 1 x < z.
    for (const row& r : {row{"triangle 0", 3, -3, true}, row{"triangle 1", -3, 3, false}}) {
        in.to = {r.x, -1, r.z};
        hkpClosestCdPointCollector cast;
        ASSERT_TRUE(world->linear_cast(*sphere, {{r.x, 2, r.z}, {0, 0, 0, 1}}, 0, in, cast, nullptr));
        EXPECT_EQ(cast.has_hit(), r.hit) << r.what;
        hkpAllCdPointCollector near;
        world->get_closest_points(*sphere, {{r.x, 0.3f, r.z}, {0, 0, 0, 1}}, 0, 0.2f, near);
        EXPECT_EQ(near.hits.size(), r.hit ? 1u : 0u) << r.what;
        if (r.hit && cast.has_hit()) {
            EXPECT_EQ(cast.hit().other, ground);
        }
    }
}

TEST(physics_closest_points, objects_within_tolerance_once_each)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> floor(make_floor_shape());
    add_fixed(*world, floor.get(), k_floor_pos);
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}, 0.0f));
    hkpRigidBody* near_box = add_fixed(*world, box.get(), {2.0f, 0.5f, 0});
    add_fixed(*world, box.get(), {5.0f, 0.5f, 0});

    hk_ref<hkpShape> probe(new hkpBoxShape({0.5f, 0.5f, 0.5f}, 0.0f));
    hkpAllCdPointCollector all;
    world->get_closest_points(*probe, {{0.8f, 0.7f, 0}, {0, 0, 0, 1}}, 0, 0.5f, all);
    all.sort_hits();
    // The floor lies 0.2 below, the near box 0.2 to the side; the far one is out of reach.
    ASSERT_EQ(all.hits.size(), 2u);
    for (const hkpCdPoint& p : all.hits) {
        EXPECT_NEAR(p.distance, 0.2f, 1e-3f);
    }
    hkpAllCdPointCollector without_near;
    world->get_closest_points(*probe, {{0.8f, 0.7f, 0}, {0, 0, 0, 1}}, 0, 0.5f, without_near, near_box);
    EXPECT_EQ(without_near.hits.size(), 1u);
}

TEST(physics_aabb_query, finds_objects_whose_boxes_overlap)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    hkpRigidBody* a = add_fixed(*world, sphere.get(), {0, 0, 0});
    add_fixed(*world, sphere.get(), {10, 0, 0});
    std::vector<hkpWorldObject*> hits;
    world->query_aabb({{-1, -1, -1}, {1, 1, 1}}, hits);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], a);
}

}  // namespace
