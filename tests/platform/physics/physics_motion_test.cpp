#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/physics/physics_fixture.h"

namespace {

constexpr float k_motion_dt = 1.0f / 60.0f;

TEST(physics_motion, continuous_qualities_stop_a_fast_ball_at_a_thin_wall)
{
    struct row {
        int quality;
        bool continuous;
    };
    const row table[] = {{0, false}, {3, true}, {4, false}, {5, true}, {6, true}, {10, false}, {11, true}};
    for (const row& r : table) {
        EXPECT_EQ(hk_quality_is_continuous(r.quality), r.continuous) << r.quality;
    }
    for (const row& r : {row{4, false}, row{6, true}, row{11, true}}) {
        hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
        hk_ref<hkpShape> wall(new hkpBoxShape({0.01f, 5, 5}, 0.0f));
        hk_ref<hkpShape> ball(new hkpSphereShape(0.05f));
        add_fixed(*world, wall.get());
        hkpRigidBodyCinfo ci;
        ci.shape = ball.get();
        ci.position = {-2, 0, 0};
        ci.quality_type = 4;
        ci.gravity_factor = 0.0f;
        ci.restitution = 0.0f;
        ci.max_linear_velocity = 1000.0f;
        hk_ref<hkpRigidBody> body(new hkpRigidBody(ci));
        body->set_quality_type(r.quality);  // switched after creation
        world->add_entity(body.get());
        ASSERT_TRUE(body->set_linear_velocity({300, 0, 0}));  // 5 m a step
        for (int i = 0; i < 10; ++i) {
            world->step(k_motion_dt);
        }
        if (r.continuous) {
            EXPECT_LT(body->position().x, 0.0f) << r.quality;
        } else {
            EXPECT_GT(body->position().x, 10.0f) << r.quality;
        }
    }
}

TEST(physics_motion, damping_and_the_contact_key_count_read_back_as_given)
{
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    hkpRigidBodyCinfo ci;
    ci.shape = box.get();
    ci.linear_damping = 0.3f;
    ci.angular_damping = 0.7f;
    ci.num_shape_keys_in_contact_point_properties = 2;
    hk_ref<hkpRigidBody> body(new hkpRigidBody(ci));
    EXPECT_EQ(body->linear_damping(), 0.3f);
    EXPECT_EQ(body->angular_damping(), 0.7f);
    EXPECT_EQ(body->num_shape_keys_in_contact_point_properties(), 2);
    body->set_linear_damping(1.5f);
    body->set_angular_damping(0.0f);
    EXPECT_EQ(body->linear_damping(), 1.5f);
    EXPECT_EQ(body->angular_damping(), 0.0f);
}

TEST(physics_motion, soft_keyframe_pulls_a_free_body_to_its_target_within_its_limits)
{
    hk_soft_keyframe_gains gains;
    gains.linear_position_gain = {4, 4, 4};
    gains.angular_position_gain = {12, 12, 12};
    gains.linear_velocity_gain = {4, 4, 4};
    gains.angular_velocity_gain = {12, 12, 12};
    gains.max_linear_acceleration = 50.0f;
    gains.max_angular_acceleration = 200.0f;
    hk_soft_keyframe_target target;
    target.position = {1, 0, 0};
    float const s = std::sqrt(0.5f);
    target.rotation = {0, s, 0, s};  // a quarter turn about y

    for (float const cap : {50.0f, 0.1f}) {
        hkpWorldCinfo info = test_world_info();
        info.gravity = {0, 0, 0};
        hk_ref<hkpWorld> world(new hkpWorld(info));
        hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
        // The centre of mass off the origin: the origin is what reaches the target.
        hkpRigidBody* body = add_dynamic(*world, box.get(), {0, 0, 0}, 1.0f, {0.2f, 0, 0});
        gains.max_linear_acceleration = cap;
        for (int i = 0; i < 120; ++i) {
            body->apply_soft_keyframe(target, gains, 1.0f / 30.0f);
            world->step(1.0f / 30.0f);
        }
        if (cap == 50.0f) {
            EXPECT_NEAR(body->position().x, 1.0f, 0.01f);
            EXPECT_NEAR(body->position().z, 0.0f, 0.01f);
            quaternion const q = body->rotation();
            EXPECT_NEAR(std::fabs(q.y), s, 0.01f);
            EXPECT_NEAR(std::fabs(q.w), s, 0.01f);
        } else {
            // 0.1 m/s^2 for 4 s moves the centre at most 0.8 m (plus the spin's share).
            EXPECT_LT(body->center_of_mass_world().x, 0.2f + 0.8f + 0.2f);
            EXPECT_GT(body->center_of_mass_world().x, 0.2f);
        }
    }

    // Fixed and keyframed bodies, and bad input, are left alone.
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    hkpRigidBody* body = add_dynamic(*world, box.get(), {0, 0, 0});
    body->set_motion_type(MOTION_KEYFRAMED);
    body->apply_soft_keyframe(target, gains, 1.0f / 30.0f);
    EXPECT_EQ(body->linear_velocity().x, 0.0f);
    body->set_motion_type(MOTION_DYNAMIC);
    body->apply_soft_keyframe(target, gains, 0.0f);
    hk_soft_keyframe_target bad = target;
    bad.position.x = NAN;
    body->apply_soft_keyframe(bad, gains, 1.0f / 30.0f);
    EXPECT_EQ(body->linear_velocity().x, 0.0f);

    // The hard keyframe's velocities, computed without being set.
    vector3 lin{9, 9, 9}, ang{9, 9, 9};
    ASSERT_TRUE(body->compute_hard_keyframe({1, 0, 0}, {0, 0, 0, 1}, 30.0f, lin, ang));
    EXPECT_NEAR(lin.x, 30.0f, 1e-3f);
    EXPECT_NEAR(ang.y, 0.0f, 1e-4f);
    EXPECT_EQ(body->linear_velocity().x, 0.0f);
    EXPECT_FALSE(body->compute_hard_keyframe({1, 0, 0}, {0, 0, 0, 1}, 0.0f, lin, ang));
}

float largest(const matrix33& m)
{
    return std::max({m.rvec.x, m.uvec.y, m.fvec.z});
}
float smallest(const matrix33& m)
{
    return std::min({m.rvec.x, m.uvec.y, m.fvec.z});
}

TEST(physics_motion, constraint_tree_inertias_differ_by_at_most_the_factor)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> head_shape(new hkpSphereShape(0.1f));
    hk_ref<hkpShape> torso_shape(new hkpBoxShape({0.2f, 0.3f, 0.1f}));
    hk_ref<hkpShape> arm_shape(new hkpBoxShape({0.05f, 0.15f, 0.05f}));
    hk_ref<hkpShape> hand_shape(new hkpBoxShape({0.02f, 0.04f, 0.01f}));
    hkpRigidBody* head = add_dynamic(*world, head_shape.get(), {0, 1.7f, 0}, 5.0f);
    hkpRigidBody* torso = add_dynamic(*world, torso_shape.get(), {0, 1.2f, 0}, 30.0f);
    hkpRigidBody* arm = add_dynamic(*world, arm_shape.get(), {0.3f, 1.2f, 0}, 2.0f);
    hkpRigidBody* hand = add_dynamic(*world, hand_shape.get(), {0.3f, 0.9f, 0}, 0.3f);
    hkpRigidBody* outsider = add_dynamic(*world, hand_shape.get(), {3, 0, 0}, 0.3f);
    hkpRigidBody* anchor = add_fixed(*world, hand_shape.get(), {0, 3, 0});
    std::vector<hkpRigidBody*> const tree{head, torso, arm, hand, anchor};
    std::vector<matrix33> before;
    for (hkpRigidBody* b : tree) {
        before.push_back(b->inertia_local());
    }
    matrix33 const outsider_before = outsider->inertia_local();

    auto joint = [](hkpRigidBody* a, hkpRigidBody* b) {
        return hkpConstraintInstance::create_hinge(a, b, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 1});
    };
    // Listed out of walk order, with a joint to a fixed body.
    std::vector<hkpConstraintInstance*> const joints{joint(arm, hand), joint(head, torso), joint(torso, arm),
                                                     joint(hand, anchor)};
    ASSERT_GT(largest(before[1]), 100.0f * largest(before[3]));  // torso vs hand
    hk_optimize_inertias_of_constraint_tree(joints, head, 1.5f);

    float const tolerance = 1.0f + 1e-4f;
    for (size_t i = 0; i < 4; ++i) {
        const matrix33& m = tree[i]->inertia_local();
        EXPECT_LE(largest(m), 1.5f * smallest(m) * tolerance) << i;
        EXPECT_GE(m.rvec.x, before[i].rvec.x) << i;
        EXPECT_GE(m.uvec.y, before[i].uvec.y) << i;
        EXPECT_GE(m.fvec.z, before[i].fvec.z) << i;
    }
    for (auto [a, b] : {std::pair{head, torso}, std::pair{torso, arm}, std::pair{arm, hand}}) {
        float const la = largest(a->inertia_local());
        float const lb = largest(b->inertia_local());
        EXPECT_LE(std::max(la, lb), 1.5f * std::min(la, lb) * tolerance);
    }
    EXPECT_EQ(std::memcmp(&anchor->inertia_local(), &before[4], sizeof(matrix33)), 0);
    EXPECT_EQ(std::memcmp(&outsider->inertia_local(), &outsider_before, sizeof(matrix33)), 0);
    // The raised inertia is the one simulated: under the same angular
    // impulse the hand turns at most 1.5 times as fast as the arm.
    hand->apply_angular_impulse({0, 0, 0.01f});
    arm->apply_angular_impulse({0, 0, 0.01f});
    EXPECT_LE(hand->angular_velocity().z, 1.5f * arm->angular_velocity().z * tolerance);
    for (hkpConstraintInstance* c : joints) {
        c->remove_reference();
    }
}

TEST(physics_motion, hinge_position_motor_turns_the_joint_to_its_target)
{
    for (float const force : {100.0f, 0.0f}) {
        hkpWorldCinfo info = test_world_info();
        info.gravity = {0, 0, 0};
        hk_ref<hkpWorld> world(new hkpWorld(info));
        hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.1f, 0.1f}));
        hkpRigidBody* turret = add_dynamic(*world, box.get(), {0, 0, 0}, 10.0f);
        hk_ref<hkpConstraintInstance> hinge(hkpConstraintInstance::create_limited_hinge(
            turret, nullptr, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, -2.0f, 2.0f, 0.5f));
        world->add_constraint(hinge.get());
        ASSERT_TRUE(hinge->set_position_motor(1.0f, 0.8f, 0.75f, 4.0f, force));
        EXPECT_TRUE(hinge->motor_enabled());
        for (int i = 0; i < 180; ++i) {
            world->step(k_motion_dt);
        }
        quaternion const q = turret->rotation();
        float const turned = 2.0f * std::atan2(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z), std::fabs(q.w));
        if (force > 0.0f) {
            EXPECT_NEAR(hinge->hinge_angle(), 1.0f, 0.02f);
            EXPECT_NEAR(turned, 1.0f, 0.02f);
            EXPECT_NEAR(turret->angular_velocity().z, 0.0f, 0.05f);
        } else {
            EXPECT_NEAR(turned, 0.0f, 1e-3f);
        }
        hinge->disable_motor();
        EXPECT_FALSE(hinge->motor_enabled());
        world->step(k_motion_dt);
        world->remove_constraint(hinge.get());
    }

    // Bad values and joints without a hinge are refused.
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    hkpRigidBody* a = add_dynamic(*world, box.get(), {0, 0, 0});
    hk_ref<hkpConstraintInstance> hinge(
        hkpConstraintInstance::create_hinge(a, nullptr, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 1}));
    EXPECT_FALSE(hinge->set_position_motor(0, 1.5f, 0.5f, 1, 1));
    EXPECT_FALSE(hinge->set_position_motor(0, 0.5f, -0.1f, 1, 1));
    EXPECT_FALSE(hinge->set_position_motor(NAN, 0.5f, 0.5f, 1, 1));
    EXPECT_FALSE(hinge->set_position_motor(0, 0.5f, 0.5f, 1, -1));
    EXPECT_FALSE(hinge->motor_enabled());
    EXPECT_TRUE(hinge->set_position_motor(0, 0.5f, 0.5f, 1, 1));
    hk_ref<hkpConstraintInstance> ragdoll(
        hkpConstraintInstance::create_ragdoll(a, nullptr, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0},
                                              {0, 1, 0}, -0.5f, 0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.1f));
    EXPECT_FALSE(ragdoll->set_position_motor(0, 0.5f, 0.5f, 1, 1));
    EXPECT_EQ(ragdoll->hinge_angle(), 0.0f);
}

TEST(physics_motion, ray_batch_matches_single_rays)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpExtendedMeshShape> mesh(make_quad_mesh());
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}, 0.0f));
    add_fixed(*world, mesh.get());
    add_fixed(*world, box.get(), {2, 1, 1});
    hkpWorldRayCastInput rays[3];
    rays[0].from = {2, 5, 1};
    rays[0].to = {2, -5, 1};
    rays[1].from = {-3, 5, 3};
    rays[1].to = {-3, -5, 3};
    rays[2].from = {20, 5, 0};
    rays[2].to = {20, -5, 0};
    hkpAllRayHitCollector all[3];
    hkpRayHitCollector* collectors[3] = {&all[0], &all[1], &all[2]};
    world->cast_ray_batch(rays, collectors, 3);
    for (int i = 0; i < 3; ++i) {
        hkpAllRayHitCollector single;
        world->cast_ray(rays[i], single);
        ASSERT_EQ(all[i].hits.size(), single.hits.size()) << i;
        for (size_t k = 0; k < single.hits.size(); ++k) {
            EXPECT_EQ(all[i].hits[k].hit_fraction, single.hits[k].hit_fraction);
            EXPECT_EQ(all[i].hits[k].root_collidable, single.hits[k].root_collidable);
            EXPECT_EQ(all[i].hits[k].shape_keys[0], single.hits[k].shape_keys[0]);
        }
    }
    EXPECT_EQ(all[0].hits.size(), 2u);  // the box's top and the mesh under it
    EXPECT_TRUE(all[2].hits.empty());
    world->cast_ray_batch(nullptr, collectors, 3);
    world->cast_ray_batch(rays, nullptr, 3);
    world->cast_ray_batch(rays, collectors, 0);
    EXPECT_EQ(hkpWorld::ray_batch_scratch_size(3), 0u);
}

TEST(physics_motion, contact_points_carry_the_child_and_triangle_keys_they_touch)
{
    struct keys final : hkpContactListener {
        hkpRigidBody* ground = nullptr;
        std::vector<uint32_t> ground_keys;
        std::vector<uint32_t> other_keys;
        void contact_point_callback(hkpContactPointEvent& ev) override
        {
            int const g = ev.body[0] == ground ? 0 : 1;
            ground_keys.push_back(ev.shape_key[g]);
            other_keys.push_back(ev.shape_key[1 - g]);
        }
    };
    hk_ref<hkpShape> slab(new hkpBoxShape({2, 0.5f, 2}, 0.0f));
    hk_ref<hkpShape> left(new hkpConvexTranslateShape(slab.get(), {-2, 0, 0}));
    hk_ref<hkpShape> right(new hkpConvexTranslateShape(slab.get(), {2, 0, 0}));
    hk_ref<hkpShape> pair(new hkpListShape({left.get(), right.get()}));
    hk_ref<hkpShape> quad(make_quad_mesh());
    hk_ref<hkpShape> box(new hkpBoxShape({0.25f, 0.25f, 0.25f}));
    struct row {
        hkpShape* ground;
        vector3 ground_at;
        vector3 drop_at;
        uint32_t key;
    };
    // Onto the right child of the list; onto triangle 0 (x > z) of the quad.
    for (const row& r :
         {row{pair.get(), {0, -0.5f, 0}, {2.5f, 1, 0}, 1u}, row{quad.get(), {0, 0, 0}, {3, 1, -3}, 0u}}) {
        hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
        keys listener;
        world->add_contact_listener(&listener);
        listener.ground = add_fixed(*world, r.ground, r.ground_at);
        add_dynamic(*world, box.get(), r.drop_at);
        for (int i = 0; i < 60; ++i) {
            world->step(k_motion_dt);
        }
        ASSERT_FALSE(listener.ground_keys.empty());
        for (size_t i = 0; i < listener.ground_keys.size(); ++i) {
            EXPECT_EQ(listener.ground_keys[i], r.key);
            EXPECT_EQ(listener.other_keys[i], hk_invalid_shape_key);
        }
    }
}

}  // namespace
