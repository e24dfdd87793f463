#include <cmath>

#include "platform/physics/physics_fixture.h"

namespace {

constexpr float k_world_dt = 1.0f / 60.0f;

TEST(physics_world, box_dropped_on_a_plane_comes_to_rest_on_it)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> floor(make_floor_shape());
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    add_fixed(*world, floor.get(), k_floor_pos);
    // Surface of the box at 0.505: its bottom starts 1 m above the plane.
    hkpRigidBody* body = add_dynamic(*world, box.get(), {0.0f, 1.505f, 0.0f});
    for (int i = 0; i < 120; ++i) {
        world->step(k_world_dt);
    }
    EXPECT_NEAR(body->position().y, 0.505f, 0.01f);
    EXPECT_NEAR(body->position().x, 0.0f, 0.01f);
    EXPECT_LT(std::fabs(body->linear_velocity().y), 0.05f);
}

TEST(physics_world, same_inputs_give_bit_equal_results)
{
    auto run = [] {
        hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
        hk_ref<hkpShape> floor(make_floor_shape());
        hk_ref<hkpShape> box(new hkpBoxShape({0.3f, 0.2f, 0.4f}));
        add_fixed(*world, floor.get(), k_floor_pos);
        std::vector<hkpRigidBody*> bodies;
        for (int i = 0; i < 6; ++i) {
            bodies.push_back(add_dynamic(*world, box.get(), {0.1f * i, 1.0f + 0.45f * i, 0.05f * i}));
            bodies.back()->set_angular_velocity({0.3f * i, 1.0f, -0.2f});
        }
        for (int i = 0; i < 90; ++i) {
            world->step(k_world_dt);
        }
        std::vector<float> out;
        for (hkpRigidBody* b : bodies) {
            hk_transform const t = b->transform();
            out.insert(out.end(), {t.translation.x, t.translation.y, t.translation.z, t.rotation.x, t.rotation.y,
                                   t.rotation.z, t.rotation.w});
        }
        return out;
    };
    std::vector<float> const first = run();
    EXPECT_EQ(first, run());
}

TEST(physics_world, centre_of_mass_away_from_the_origin_keeps_the_origin_frame)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> box(new hkpBoxShape({1.0f, 0.25f, 0.25f}));
    quaternion const q{0.0f, std::sin(0.35f), 0.0f, std::cos(0.35f)};
    hkpRigidBodyCinfo ci;
    ci.shape = box.get();
    ci.mass = 2.0f;
    ci.position = {3.0f, 10.0f, -2.0f};
    ci.rotation = q;
    ci.center_of_mass = {0.8f, 0.0f, 0.0f};
    hk_ref<hkpRigidBody> body(new hkpRigidBody(ci));
    world->add_entity(body.get());

    hk_transform const t = body->transform();
    EXPECT_NEAR(t.translation.x, 3.0f, 1e-5f);
    EXPECT_NEAR(t.translation.y, 10.0f, 1e-5f);
    EXPECT_NEAR(t.translation.z, -2.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(t.rotation.y), std::sin(0.35f), 1e-5f);
    // The centre lies 0.8 along the body's rotated x axis.
    vector3 const com = body->center_of_mass_world();
    EXPECT_NEAR(com.x, 3.0f + 0.8f * std::cos(0.7f), 1e-5f);
    EXPECT_NEAR(com.z, -2.0f - 0.8f * std::sin(0.7f), 1e-5f);
    // The shape stays where the origin says: the box spans x 2..4 unrotated.
    bbox const box_at = box->aabb(t, 0.0f);
    std::vector<hkpWorldObject*> hits;
    world->query_aabb(box_at, hits);
    ASSERT_EQ(hits.size(), 1u);

    // Moving the centre later does not move the origin either.
    body->set_center_of_mass_local({-0.5f, 0.0f, 0.0f});
    EXPECT_NEAR(body->position().x, 3.0f, 1e-5f);
    EXPECT_NEAR(body->position().y, 10.0f, 1e-5f);
}

TEST(physics_world, spin_about_an_offset_centre_moves_the_origin_around_it)
{
    hkpWorldCinfo info = test_world_info();
    info.gravity = {0, 0, 0};
    hk_ref<hkpWorld> world(new hkpWorld(info));
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    hkpRigidBody* body = add_dynamic(*world, sphere.get(), {0, 5, 0}, 1.0f, {1.0f, 0.0f, 0.0f});
    body->set_angular_velocity({0.0f, 3.14159265f, 0.0f});
    body->set_max_angular_velocity(100.0f);
    for (int i = 0; i < 60; ++i) {
        world->step(k_world_dt);
    }
    // Half a turn about the centre at x = 1 puts the origin at x = 2.
    EXPECT_NEAR(body->center_of_mass_world().x, 1.0f, 1e-3f);
    EXPECT_NEAR(body->position().x, 2.0f, 1e-2f);
}

TEST(physics_world, velocity_caps_and_gravity_factor_apply_per_body)
{
    hkpWorldCinfo info = test_world_info();
    hk_ref<hkpWorld> world(new hkpWorld(info));
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    hkpRigidBody* capped = add_dynamic(*world, sphere.get(), {0, 100, 0});
    capped->set_max_linear_velocity(2.0f);
    hkpRigidBody* floating = add_dynamic(*world, sphere.get(), {10, 100, 0});
    floating->set_gravity_factor(0.0f);
    hkpRigidBody* half = add_dynamic(*world, sphere.get(), {20, 100, 0});
    half->set_gravity_factor(0.5f);
    for (int i = 0; i < 60; ++i) {
        world->step(k_world_dt);
    }
    EXPECT_NEAR(capped->linear_velocity().y, -2.0f, 1e-4f);
    EXPECT_EQ(floating->linear_velocity().y, 0.0f);
    EXPECT_NEAR(half->linear_velocity().y, -4.9f, 1e-3f);
}

TEST(physics_world, non_finite_placements_and_velocities_are_refused)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    hkpRigidBody* body = add_dynamic(*world, sphere.get(), {1, 2, 3});
    float const nan = std::nanf("");
    EXPECT_FALSE(body->set_position({nan, 0, 0}));
    EXPECT_FALSE(body->set_rotation({0, 0, 0, 0}));
    EXPECT_FALSE(body->set_linear_velocity({0, INFINITY, 0}));
    body->apply_linear_impulse({nan, 0, 0});
    world->step(k_world_dt);
    EXPECT_TRUE(std::isfinite(body->position().x));
    EXPECT_NEAR(body->position().x, 1.0f, 1e-6f);
    // A body created at a NaN position starts at the origin instead.
    hkpRigidBodyCinfo ci;
    ci.shape = sphere.get();
    ci.position = {nan, nan, nan};
    hk_ref<hkpRigidBody> other(new hkpRigidBody(ci));
    EXPECT_EQ(other->position().x, 0.0f);
}

TEST(physics_world, motion_type_round_trip_restores_mass)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    hkpRigidBody* body = add_dynamic(*world, sphere.get(), {0, 10, 0}, 4.0f);
    body->set_motion_type(MOTION_BOX_INERTIA);
    body->set_motion_type(MOTION_FIXED);
    EXPECT_EQ(body->mass_inv(), 0.0f);
    EXPECT_EQ(body->saved_motion_type(), MOTION_BOX_INERTIA);
    world->step(k_world_dt);
    EXPECT_EQ(body->position().y, 10.0f);
    body->set_motion_type(body->saved_motion_type());
    EXPECT_EQ(body->motion_type(), MOTION_BOX_INERTIA);
    EXPECT_FLOAT_EQ(body->mass_inv(), 0.25f);
    world->step(k_world_dt);
    EXPECT_LT(body->position().y, 10.0f);
    EXPECT_TRUE(body->is_active());
}

TEST(physics_world, keyframed_body_reaches_its_target_in_one_step)
{
    hkpWorldCinfo info = test_world_info();
    hk_ref<hkpWorld> world(new hkpWorld(info));
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    hkpRigidBodyCinfo ci;
    ci.shape = box.get();
    ci.motion_type = MOTION_KEYFRAMED;
    ci.position = {0, 2, 0};
    ci.center_of_mass = {0.25f, 0, 0};
    hk_ref<hkpRigidBody> body(new hkpRigidBody(ci));
    world->add_entity(body.get());
    body->apply_hard_keyframe({1, 2, 0}, {0, 0, 0, 1}, 1.0f / k_world_dt);
    world->step(k_world_dt);
    EXPECT_NEAR(body->position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(body->position().y, 2.0f, 1e-4f);
}

struct counting_border final : hkpBroadPhaseBorder {
    int calls = 0;
    void entity_left_broad_phase(hkpRigidBody* body) override
    {
        ++calls;
        hkpBroadPhaseBorder::entity_left_broad_phase(body);
    }
};

TEST(physics_world, body_leaving_the_broadphase_box_is_fixed_at_the_border)
{
    hkpWorldCinfo info = test_world_info();
    info.gravity = {0, 0, 0};
    hk_ref<hkpWorld> world(new hkpWorld(info));
    hk_ref<counting_border> border(new counting_border());
    world->set_broad_phase_border(border.get());
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    hkpRigidBody* body = add_dynamic(*world, sphere.get(), {3498.0f, 0, 0});
    hkpRigidBody* inside = add_dynamic(*world, sphere.get(), {0.0f, 0, 0});
    body->set_linear_velocity({60.0f, 0, 0});
    inside->set_linear_velocity({1.0f, 0, 0});
    for (int i = 0; i < 10; ++i) {
        world->step(k_world_dt);
    }
    EXPECT_EQ(border->calls, 1);
    EXPECT_EQ(body->motion_type(), MOTION_FIXED);
    EXPECT_EQ(inside->motion_type(), MOTION_DYNAMIC);
}

struct counting_watchdog final : hkpWorldMemoryWatchDog {
    int calls = 0;
    void free_memory(hkpWorld*) override { ++calls; }
};

TEST(physics_world, memory_is_counted_and_the_watchdog_runs_past_the_soft_limit)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    size_t const before = physics_memory_in_use();
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    for (int i = 0; i < 20; ++i) {
        add_dynamic(*world, box.get(), {2.0f * i, 1.0f, 0});
    }
    EXPECT_GT(physics_memory_in_use(), before);
    EXPECT_GE(physics_memory_peak(), physics_memory_in_use());

    hk_ref<counting_watchdog> dog(new counting_watchdog());
    world->set_memory_watchdog(dog.get());
    // No limit: never past it.
    physics_memory_set_soft_limit(0);
    world->step(k_world_dt);
    EXPECT_EQ(dog->calls, 0);
    physics_memory_set_soft_limit(physics_memory_in_use() * 4);
    world->step(k_world_dt);
    EXPECT_EQ(dog->calls, 0);
    EXPECT_GT(physics_memory_available(), 0u);
    physics_memory_set_soft_limit(1);
    world->step(k_world_dt);
    EXPECT_EQ(dog->calls, 1);
    EXPECT_EQ(physics_memory_available(), 0u);
    physics_memory_set_soft_limit(0);
}

TEST(physics_world, removal_and_destruction_tell_entity_listeners)
{
    struct listener final : hkpEntityListener {
        int removed = 0;
        int deleted = 0;
        void entity_removed_callback(hkpRigidBody*) override { ++removed; }
        void entity_deleted_callback(hkpRigidBody*) override { ++deleted; }
    } l;
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    auto* body = new hkpRigidBody([&] {
        hkpRigidBodyCinfo ci;
        ci.shape = sphere.get();
        return ci;
    }());
    body->add_entity_listener(&l);
    world->add_entity(body);
    EXPECT_EQ(body->reference_count(), 2);
    world->remove_entity(body);
    EXPECT_EQ(l.removed, 1);
    EXPECT_EQ(body->world(), nullptr);
    body->remove_reference();
    EXPECT_EQ(l.deleted, 1);
    EXPECT_EQ(sphere->reference_count(), 1);
}

TEST(physics_world, properties_hold_one_value_per_key)
{
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    hkpRigidBodyCinfo ci;
    ci.shape = sphere.get();
    hk_ref<hkpRigidBody> body(new hkpRigidBody(ci));
    body->add_property(1, 0x1122334455667788ull);
    body->add_property(7, 5);
    body->add_property(1, 9);
    EXPECT_EQ(body->get_property(1), 9u);
    EXPECT_TRUE(body->has_property(7));
    body->remove_property(7);
    EXPECT_FALSE(body->has_property(7));
    EXPECT_EQ(body->get_property(7), 0u);
}

}  // namespace

namespace {

/// Holds its body up against gravity, counting its calls.
struct hover final : hkpUnaryAction {
    explicit hover(hkpRigidBody* b) : hkpUnaryAction(b) {}
    int calls = 0;
    void apply_action(float dt) override
    {
        ++calls;
        hkpRigidBody* b = entity();
        b->apply_force(dt, {0, 9.8f * b->mass(), 0}, b->center_of_mass_world());
    }
};

TEST(physics_world, action_runs_inside_every_step_until_removed)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    hkpRigidBody* body = add_dynamic(*world, sphere.get(), {0, 10, 0}, 3.0f);
    hk_ref<hover> action(new hover(body));
    world->add_action(action.get());
    for (int i = 0; i < 30; ++i) {
        world->step(1.0f / 60.0f);
    }
    EXPECT_EQ(action->calls, 30);
    EXPECT_NEAR(body->position().y, 10.0f, 1e-3f);
    // Taking the body out takes its action out with it.
    world->remove_entity(body);
    EXPECT_EQ(action->reference_count(), 1);
    world->step(1.0f / 60.0f);
    EXPECT_EQ(action->calls, 30);
}

}  // namespace
