#include <algorithm>
#include <thread>

#include "platform/physics/physics_fixture.h"

namespace {

constexpr float k_phantom_dt = 1.0f / 60.0f;

/// Refuses pairs where either side has filter word 7.
struct word_filter final : hkpCollisionFilter {
    bool is_collision_enabled(const hkpCollidable& a, const hkpCollidable& b) const override
    {
        return a.filter_info != 7 && b.filter_info != 7;
    }
};

TEST(physics_phantom, shape_phantom_reports_each_touching_object_once)
{
    hkpWorldCinfo info = test_world_info();
    hk_ref<word_filter> filter(new word_filter());
    info.collision_filter = filter.get();
    hk_ref<hkpWorld> world(new hkpWorld(info));
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}, 0.0f));
    hk_ref<hkpShape> two_boxes(new hkpListShape({box.get(), box.get()}));
    hkpRigidBody* pair = add_fixed(*world, two_boxes.get(), {0, 0, 0});
    hkpRigidBody* near_box = add_fixed(*world, box.get(), {1.2f, 0, 0});
    hkpRigidBody* hidden = add_fixed(*world, box.get(), {-1.2f, 0, 0});
    hidden->set_collision_filter_info(7);
    add_fixed(*world, box.get(), {5, 0, 0});

    hk_ref<hkpShape> probe_shape(new hkpSphereShape(1.0f));
    hk_ref<hkpSimpleShapePhantom> probe(new hkpSimpleShapePhantom(probe_shape.get(), {{0.3f, 0, 0}, {0, 0, 0, 1}}, 0));
    world->add_phantom(probe.get());
    hkpAllCdBodyPairCollector hits;
    probe->get_penetrations(hits);
    // Both children of the list sit in the same place: one report per key.
    ASSERT_EQ(hits.hits.size(), 3u);
    std::vector<uint32_t> pair_keys;
    int near_reports = 0;
    for (const auto& h : hits.hits) {
        if (h.other == pair) {
            pair_keys.push_back(h.other_key);
        }
        near_reports += h.other == near_box ? 1 : 0;
    }
    std::sort(pair_keys.begin(), pair_keys.end());
    EXPECT_EQ(pair_keys, (std::vector<uint32_t>{0u, 1u}));
    EXPECT_EQ(near_reports, 1);

    struct first_only final : hkpCdBodyPairCollector {
        int calls = 0;
        void add_cd_body_pair(hkpWorldObject*, uint32_t) override
        {
            ++calls;
            early_out = true;
        }
    } one;
    probe->get_penetrations(one);
    EXPECT_EQ(one.calls, 1);

    // Rays and other phantoms pass through it; moving it changes the answer.
    hkpWorldRayCastInput ray;
    ray.from = {0.3f, 0.9f, 3};
    ray.to = {0.3f, 0.9f, -3};
    hkpClosestRayHitCollector ray_hit;
    world->cast_ray(ray, ray_hit);
    EXPECT_FALSE(ray_hit.has_hit());
    ASSERT_TRUE(probe->set_transform({{20, 0, 0}, {0, 0, 0, 1}}));
    hkpAllCdBodyPairCollector none;
    probe->get_penetrations(none);
    EXPECT_TRUE(none.hits.empty());
    world->remove_phantom(probe.get());
    EXPECT_EQ(probe->reference_count(), 1);
}

TEST(physics_phantom, aabb_phantom_lists_overlapping_boxes_and_follows_its_box)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    hkpRigidBody* inside = add_fixed(*world, sphere.get(), {0, 0, 0});
    hkpRigidBody* outside = add_fixed(*world, sphere.get(), {10, 0, 0});
    hk_ref<hkpAabbPhantom> area(new hkpAabbPhantom({{-1, -1, -1}, {1, 1, 1}}, 0));
    world->add_phantom(area.get());
    std::vector<hkpWorldObject*> found;
    area->get_overlapping(found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], inside);
    EXPECT_EQ(found[0]->broad_phase_type(), BROAD_PHASE_ENTITY);

    EXPECT_FALSE(area->set_aabb({{1, 0, 0}, {0, 1, 1}}));
    ASSERT_TRUE(area->set_aabb({{9, -1, -1}, {11, 1, 1}}));
    found.clear();
    area->get_overlapping(found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], outside);
    // The phantom itself shows up in broadphase queries, as a phantom.
    std::vector<hkpWorldObject*> all;
    world->query_aabb({{8, -1, -1}, {12, 1, 1}}, all);
    ASSERT_EQ(all.size(), 2u);
    int phantoms = 0;
    for (hkpWorldObject* o : all) {
        phantoms += o->broad_phase_type() == BROAD_PHASE_PHANTOM ? 1 : 0;
    }
    EXPECT_EQ(phantoms, 1);
}

TEST(physics_phantom, phantoms_neither_push_nor_are_pushed)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> floor(new hkpBoxShape({5, 0.5f, 5}, 0));
    hk_ref<hkpSimpleShapePhantom> slab(new hkpSimpleShapePhantom(floor.get(), {{0, -0.5f, 0}, {0, 0, 0, 1}}, 0));
    world->add_phantom(slab.get());
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    hkpRigidBody* body = add_dynamic(*world, box.get(), {0, 1, 0});
    for (int i = 0; i < 60; ++i) {
        world->step(k_phantom_dt);
    }
    EXPECT_LT(body->position().y, -1.0f);
}

struct manifold_listener final : hkpContactListener {
    int new_points = 0;
    int manifold_points = 0;
    int saved_points = 0;
    void contact_point_callback(hkpContactPointEvent& ev) override
    {
        (ev.type == CONTACT_EVENT_MANIFOLD      ? manifold_points
         : ev.type == CONTACT_EVENT_SAVED_POINT ? saved_points
                                                : new_points) += 1;
        EXPECT_TRUE(ev.type == CONTACT_EVENT_MANIFOLD || ev.type == CONTACT_EVENT_EXPAND_MANIFOLD) << ev.type;
    }
};

TEST(physics_contact, end_of_step_pairs_hear_every_point_each_step)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    manifold_listener listener;
    world->add_contact_listener(&listener);
    hk_ref<hkpShape> floor(make_floor_shape());
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    hkpRigidBody* ground = add_fixed(*world, floor.get(), k_floor_pos);
    hkpRigidBody* watched = add_dynamic(*world, box.get(), {0, 0.505f, 0});
    add_dynamic(*world, box.get(), {3, 0.505f, 0});
    world->add_end_of_step_pair(watched, ground);
    for (int i = 0; i < 30; ++i) {
        world->step(k_phantom_dt);
    }
    // Four corners on the floor, every step once they settle.
    EXPECT_GE(listener.manifold_points, 4 * 25);
    EXPECT_LE(listener.manifold_points, 4 * 30);
    int const before = listener.manifold_points;
    world->remove_end_of_step_pair(ground, watched);
    world->step(k_phantom_dt);
    EXPECT_EQ(listener.manifold_points, before);
    // New points arrive as kind 1 (a handler that skips saved points, kind
    // 3, still hears them); the layer replays no saved points.
    EXPECT_GE(listener.new_points, 8);
    EXPECT_EQ(listener.saved_points, 0);
}

TEST(physics_world, bodies_queued_from_another_thread_join_at_the_next_step)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    constexpr int k_bodies = 50;
    std::vector<hkpRigidBody*> made(k_bodies);
    std::thread loader([&] {
        for (int i = 0; i < k_bodies; ++i) {
            hkpRigidBodyCinfo ci;
            ci.shape = sphere.get();
            ci.motion_type = MOTION_FIXED;
            ci.position = {2.0f * i, 0, 0};
            made[i] = new hkpRigidBody(ci);
            world->queue_add_entity(made[i]);
            made[i]->remove_reference();
        }
    });
    for (int i = 0; i < 20; ++i) {
        world->step(k_phantom_dt);
    }
    loader.join();
    world->step(k_phantom_dt);
    std::vector<hkpWorldObject*> all;
    world->query_aabb({{-10, -10, -10}, {200, 10, 10}}, all);
    EXPECT_EQ(all.size(), static_cast<size_t>(k_bodies));
    for (hkpRigidBody* body : made) {
        EXPECT_EQ(body->world(), world.get());
        world->queue_remove_entity(body);
    }
    world->step(k_phantom_dt);
    all.clear();
    world->query_aabb({{-10, -10, -10}, {200, 10, 10}}, all);
    EXPECT_TRUE(all.empty());
}

}  // namespace
