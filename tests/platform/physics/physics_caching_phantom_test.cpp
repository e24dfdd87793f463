#include <algorithm>
#include <cmath>

#include "platform/physics/physics_fixture.h"

namespace {

constexpr float k_dt = 1.0f / 60.0f;

/// Records its hooks; refuses (keeps out of its cache) objects with filter
/// word 9, as a character's phantom keeps out what it ignores.
struct recording_phantom final : hkpCachingShapePhantom {
    using hkpCachingShapePhantom::hkpCachingShapePhantom;
    std::vector<hkpWorldObject*> added;
    std::vector<hkpWorldObject*> removed;

protected:
    void add_overlapping_collidable(hkpWorldObject* other) override
    {
        added.push_back(other);
        if (other->collision_filter_info() != 9) {
            hkpCachingShapePhantom::add_overlapping_collidable(other);
        }
    }
    void remove_overlapping_collidable(hkpWorldObject* other) override
    {
        removed.push_back(other);
        hkpCachingShapePhantom::remove_overlapping_collidable(other);
    }
};

struct scene {
    hk_ref<hkpWorld> world{new hkpWorld(test_world_info())};
    hk_ref<hkpShape> box{new hkpBoxShape({0.5f, 0.5f, 0.5f}, 0.0f)};
    hk_ref<hkpShape> sphere{new hkpSphereShape(0.5f)};
    hkpRigidBody* near_box = add_fixed(*world, box.get(), {2, 0, 0});
    hkpRigidBody* ignored = add_fixed(*world, box.get(), {2, 0, 2});
    hkpRigidBody* far_box = add_fixed(*world, box.get(), {10, 0, 0});
    hk_ref<recording_phantom> phantom{new recording_phantom(sphere.get(), {{0, 0, 0}, {0, 0, 0, 1}}, 0)};

    scene()
    {
        ignored->set_collision_filter_info(9);
        world->add_phantom(phantom.get());
    }
};

TEST(physics_caching_phantom, cache_follows_moves_and_the_add_hook_can_keep_objects_out)
{
    scene s;
    EXPECT_TRUE(s.phantom->overlapping_collidables().empty());
    // Within 1.2 of the near box: its box overlaps once the tolerance grows
    // the phantom's; the ignored box is offered but kept out.
    ASSERT_TRUE(s.phantom->set_position({0.8f, 0, 1}, 0.2f));
    EXPECT_EQ(s.phantom->overlapping_collidables(), (std::vector<hkpWorldObject*>{s.near_box}));
    EXPECT_EQ(s.phantom->added.size(), 2u);
    EXPECT_NE(std::find(s.phantom->added.begin(), s.phantom->added.end(), s.ignored), s.phantom->added.end());
    // Staying put offers nothing again; stepping neither.
    ASSERT_TRUE(s.phantom->set_position({0.8f, 0, 1}, 0.2f));
    s.world->step(k_dt);
    EXPECT_EQ(s.phantom->added.size(), 2u);

    ASSERT_TRUE(s.phantom->set_position({-5, 0, 0}));
    EXPECT_TRUE(s.phantom->overlapping_collidables().empty());
    EXPECT_EQ(s.phantom->removed.size(), 2u);
    EXPECT_FALSE(s.phantom->set_position({0, NAN, 0}));
    EXPECT_FALSE(s.phantom->set_position({0, 0, 0}, INFINITY));
}

TEST(physics_caching_phantom, bodies_moving_in_or_leaving_the_world_update_the_cache)
{
    scene s;
    hkpRigidBody* falling = add_dynamic(*s.world, s.box.get(), {-3, 3, 0});
    ASSERT_TRUE(s.phantom->set_position({-3, 0, 0}));
    EXPECT_TRUE(s.phantom->overlapping_collidables().empty());
    for (int i = 0; i < 60 && s.phantom->overlapping_collidables().empty(); ++i) {
        s.world->step(k_dt);
    }
    ASSERT_EQ(s.phantom->overlapping_collidables(), (std::vector<hkpWorldObject*>{falling}));
    // Leaving the world: no dangling pointer stays behind.
    s.world->remove_entity(falling);
    EXPECT_TRUE(s.phantom->overlapping_collidables().empty());
    EXPECT_EQ(s.phantom->removed, (std::vector<hkpWorldObject*>{falling}));
    // The phantom leaving the world overlaps nothing.
    ASSERT_TRUE(s.phantom->set_position({1.2f, 0, 0}));
    ASSERT_EQ(s.phantom->overlapping_collidables().size(), 1u);
    s.world->remove_phantom(s.phantom.get());
    EXPECT_TRUE(s.phantom->overlapping_collidables().empty());
}

TEST(physics_caching_phantom, closest_points_and_penetrations_test_the_cache)
{
    scene s;
    ASSERT_TRUE(s.phantom->set_position({0.7f, 0, 0}, 0.5f));  // 0.3 from the near box
    hkpAllCdPointCollector near;
    s.phantom->get_closest_points(near, 0.5f);
    ASSERT_EQ(near.hits.size(), 1u);
    EXPECT_EQ(near.hits[0].other, s.near_box);
    EXPECT_NEAR(near.hits[0].distance, 0.3f, 1e-3f);
    EXPECT_NEAR(near.hits[0].normal.x, -1.0f, 1e-3f);  // from the box toward the phantom
    hkpAllCdPointCollector within_tolerance;
    s.phantom->get_closest_points(within_tolerance);  // the world's 0.04
    EXPECT_TRUE(within_tolerance.hits.empty());
    hkpAllCdBodyPairCollector none;
    s.phantom->get_penetrations(none);
    EXPECT_TRUE(none.hits.empty());

    ASSERT_TRUE(s.phantom->set_position({1.4f, 0, 0}));
    hkpAllCdBodyPairCollector touching;
    s.phantom->get_penetrations(touching);
    ASSERT_EQ(touching.hits.size(), 1u);
    EXPECT_EQ(touching.hits[0].other, s.near_box);
}

TEST(physics_caching_phantom, set_position_and_linear_cast_sweeps_against_the_way)
{
    scene s;
    hkpLinearCastInput in;
    in.to = {8, 0, 0};
    in.start_point_tolerance = 0.1f;
    hkpClosestCdPointCollector hit;
    hkpAllCdPointCollector start;
    ASSERT_TRUE(s.phantom->set_position_and_linear_cast({-2, 0, 0}, in, hit, &start));
    EXPECT_EQ(s.phantom->transform().translation.x, -2.0f);
    // The cache covers the way, and only the way.
    EXPECT_EQ(s.phantom->overlapping_collidables(), (std::vector<hkpWorldObject*>{s.near_box}));
    ASSERT_TRUE(hit.has_hit());
    EXPECT_EQ(hit.hit().other, s.near_box);
    EXPECT_NEAR(hit.hit().distance, 3.0f / 10.0f, 2e-3f);  // touches at x = 1 of the way -2..8
    EXPECT_TRUE(start.hits.empty());

    // Starting against the near box: a start point, the sweep still runs.
    hkpAllCdPointCollector hits;
    ASSERT_TRUE(s.phantom->set_position_and_linear_cast({1.05f, 0, 0}, in, hits, &start));
    ASSERT_EQ(start.hits.size(), 1u);
    EXPECT_EQ(start.hits[0].other, s.near_box);
    EXPECT_LT(start.hits[0].distance, 0.0f);

    // A mesh is not swept; the phantom still moves.
    hk_ref<hkpShape> mesh(make_quad_mesh());
    hk_ref<hkpCachingShapePhantom> lumpy(new hkpCachingShapePhantom(mesh.get(), {}, 0));
    s.world->add_phantom(lumpy.get());
    hkpClosestCdPointCollector unused;
    EXPECT_FALSE(lumpy->set_position_and_linear_cast({0, 5, 0}, in, unused, nullptr));
    EXPECT_EQ(lumpy->transform().translation.y, 5.0f);
}

TEST(physics_caching_phantom, filter_updates_reach_the_cache_at_once)
{
    struct no_sevens final : hkpCollisionFilter {
        bool is_collision_enabled(const hkpCollidable& a, const hkpCollidable& b) const override
        {
            return a.filter_info != 7 && b.filter_info != 7;
        }
    };
    hkpWorldCinfo info = test_world_info();
    hk_ref<no_sevens> filter(new no_sevens());
    info.collision_filter = filter.get();
    hk_ref<hkpWorld> world(new hkpWorld(info));
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}, 0.0f));
    hkpRigidBody* target = add_fixed(*world, box.get(), {1, 0, 0});
    hk_ref<recording_phantom> phantom(new recording_phantom(box.get(), {}, 0));
    world->add_phantom(phantom.get());
    ASSERT_EQ(phantom->overlapping_collidables(), (std::vector<hkpWorldObject*>{target}));
    // The body's word changes: it leaves once the filter is updated.
    target->set_collision_filter_info(7);
    EXPECT_EQ(phantom->overlapping_collidables().size(), 1u);
    world->update_collision_filter_on_world_object(target);
    EXPECT_TRUE(phantom->overlapping_collidables().empty());
    // The phantom's own word changes back and forth.
    target->set_collision_filter_info(0);
    phantom->set_collision_filter_info(7);
    world->update_collision_filter_on_world_object(phantom.get());
    EXPECT_TRUE(phantom->overlapping_collidables().empty());
    phantom->set_collision_filter_info(0);
    world->update_collision_filter_on_world_object(phantom.get());
    EXPECT_EQ(phantom->overlapping_collidables(), (std::vector<hkpWorldObject*>{target}));
    EXPECT_EQ(phantom->removed, (std::vector<hkpWorldObject*>{target}));
}

TEST(physics_caching_phantom, swapping_the_shape_changes_what_phantoms_touch)
{
    scene s;
    hk_ref<hkpShape> big(new hkpSphereShape(1.6f));
    EXPECT_TRUE(s.phantom->overlapping_collidables().empty());
    ASSERT_TRUE(s.phantom->set_shape(big.get()));
    EXPECT_EQ(s.phantom->shape(), big.get());
    EXPECT_EQ(s.phantom->overlapping_collidables(), (std::vector<hkpWorldObject*>{s.near_box}));
    hkpAllCdBodyPairCollector touching;
    s.phantom->get_penetrations(touching);
    EXPECT_EQ(touching.hits.size(), 1u);
    EXPECT_FALSE(s.phantom->set_shape(nullptr));
    ASSERT_TRUE(s.phantom->set_shape(s.sphere.get()));
    EXPECT_TRUE(s.phantom->overlapping_collidables().empty());
    EXPECT_EQ(big->reference_count(), 1);

    hk_ref<hkpSimpleShapePhantom> simple(new hkpSimpleShapePhantom(s.sphere.get(), {}, 0));
    s.world->add_phantom(simple.get());
    hkpAllCdBodyPairCollector before;
    simple->get_penetrations(before);
    EXPECT_TRUE(before.hits.empty());
    ASSERT_TRUE(simple->set_shape(big.get()));
    hkpAllCdBodyPairCollector after;
    simple->get_penetrations(after);
    ASSERT_EQ(after.hits.size(), 1u);
    EXPECT_EQ(after.hits[0].other, s.near_box);
    EXPECT_FALSE(simple->set_shape(nullptr));
}

TEST(physics_caching_phantom, query_shapes_resize_for_the_next_query)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> target_shape(new hkpBoxShape({0.5f, 0.5f, 0.5f}, 0.0f));
    hkpRigidBody* target = add_fixed(*world, target_shape.get(), {2, 0, 0});
    hk_ref<hkpSphereShape> sphere(new hkpSphereShape(1.0f));
    hk_ref<hkpBoxShape> box(new hkpBoxShape({1, 1, 1}, 0.01f));
    for (hkpShape* shape : {static_cast<hkpShape*>(sphere.get()), static_cast<hkpShape*>(box.get())}) {
        hk_ref<hkpSimpleShapePhantom> probe(new hkpSimpleShapePhantom(shape, {}, 0));
        world->add_phantom(probe.get());
        hkpAllCdBodyPairCollector before;
        probe->get_penetrations(before);
        EXPECT_TRUE(before.hits.empty());
        if (shape == sphere.get()) {
            ASSERT_TRUE(sphere->set_radius(1.6f));
            EXPECT_FALSE(sphere->set_radius(0.0f));
            EXPECT_FALSE(sphere->set_radius(NAN));
            EXPECT_EQ(sphere->radius(), 1.6f);
        } else {
            ASSERT_TRUE(box->set_half_extents({1.6f, 0.2f, 0.2f}));
            EXPECT_FALSE(box->set_half_extents({-1, 1, 1}));
            EXPECT_EQ(box->half_extents().x, 1.6f);
            bbox const b = box->aabb({}, 0.0f);
            EXPECT_NEAR(b.max.x, 1.61f, 1e-5f);
            EXPECT_NEAR(b.max.y, 0.21f, 1e-5f);
        }
        ASSERT_TRUE(probe->set_transform({}));
        hkpAllCdBodyPairCollector after;
        probe->get_penetrations(after);
        ASSERT_EQ(after.hits.size(), 1u);
        EXPECT_EQ(after.hits[0].other, target);
        world->remove_phantom(probe.get());
    }
}

TEST(physics_caching_phantom, phantom_listeners_hear_removal_and_deletion)
{
    struct listener final : hkpPhantomListener {
        std::vector<std::pair<char, hkpPhantom*>> heard;
        void phantom_removed_callback(hkpPhantom* p) override { heard.emplace_back('r', p); }
        void phantom_deleted_callback(hkpPhantom* p) override { heard.emplace_back('d', p); }
    } l;
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    auto* phantom = new hkpSimpleShapePhantom(sphere.get(), {}, 0);
    auto* address = static_cast<hkpPhantom*>(phantom);
    phantom->add_phantom_listener(&l);
    phantom->add_phantom_listener(&l);  // once only
    world->add_phantom(phantom);
    world->remove_phantom(phantom);
    phantom->remove_reference();
    EXPECT_EQ(l.heard, (std::vector<std::pair<char, hkpPhantom*>>{{'r', address}, {'d', address}}));
}

}  // namespace
