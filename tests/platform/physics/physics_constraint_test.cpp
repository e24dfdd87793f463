#include <cmath>

#include "platform/physics/physics_fixture.h"

namespace {

constexpr float k_constraint_dt = 1.0f / 60.0f;

struct break_counter final : hkpConstraintListener {
    int calls = 0;
    bool in_world_when_told = false;
    void constraint_broken_callback(hkpConstraintInstance* c) override
    {
        ++calls;
        in_world_when_told = c->world() != nullptr;
    }
};

TEST(physics_constraint, hinge_to_the_world_holds_a_body_up)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.1f, 0.1f}));
    hkpRigidBody* door = add_dynamic(*world, box.get(), {0.5f, 5.0f, 0.0f});
    hk_ref<hkpConstraintInstance> hinge(
        hkpConstraintInstance::create_hinge(door, nullptr, {-0.5f, 0, 0}, {0, 5, 0}, {0, 0, 1}, {0, 0, 1}));
    world->add_constraint(hinge.get());
    for (int i = 0; i < 120; ++i) {
        world->step(k_constraint_dt);
    }
    // It swings about the pivot: the centre stays 0.5 from it.
    vector3 const d = door->position() - vector3{0, 5, 0};
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y), 0.5f, 0.02f);
}

TEST(physics_constraint, breakable_hinge_under_load_breaks_once_and_leaves_the_world)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    break_counter listener;
    world->add_constraint_listener(&listener);
    hk_ref<hkpShape> floor(make_floor_shape());
    add_fixed(*world, floor.get(), k_floor_pos);
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    hkpRigidBody* weight = add_dynamic(*world, box.get(), {0, 3, 0}, 10.0f);
    hk_ref<hkpConstraintInstance> hinge(
        hkpConstraintInstance::create_hinge(weight, nullptr, {0, 0.5f, 0}, {0, 3.5f, 0}, {0, 0, 1}, {0, 0, 1}));
    // 10 kg under gravity needs about 1.6 N s per step: 0.5 cannot hold it.
    hinge->set_breakable(0.5f, true);
    world->add_constraint(hinge.get());
    EXPECT_EQ(hinge->reference_count(), 2);
    for (int i = 0; i < 120; ++i) {
        world->step(k_constraint_dt);
    }
    EXPECT_EQ(listener.calls, 1);
    EXPECT_TRUE(listener.in_world_when_told);
    EXPECT_TRUE(hinge->is_broken());
    EXPECT_EQ(hinge->world(), nullptr);
    EXPECT_EQ(hinge->reference_count(), 1);
    // Free again, it falls and lands on the floor.
    EXPECT_NEAR(weight->position().y, 0.505f, 0.02f);
}

TEST(physics_constraint, strong_breakable_hinge_holds)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    break_counter listener;
    world->add_constraint_listener(&listener);
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    hkpRigidBody* weight = add_dynamic(*world, box.get(), {0, 3, 0}, 10.0f);
    hk_ref<hkpConstraintInstance> hinge(
        hkpConstraintInstance::create_hinge(weight, nullptr, {0, 0.5f, 0}, {0, 3.5f, 0}, {0, 0, 1}, {0, 0, 1}));
    hinge->set_breakable(1000.0f, true);
    world->add_constraint(hinge.get());
    for (int i = 0; i < 60; ++i) {
        world->step(k_constraint_dt);
    }
    EXPECT_EQ(listener.calls, 0);
    EXPECT_NEAR(weight->position().y, 3.0f, 0.02f);
}

TEST(physics_constraint, limited_hinge_stops_at_its_limit)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.05f, 0.05f}));
    // A bar sticking out along +x from a pivot at the origin, free to fall
    // only 30 degrees about z.
    hkpRigidBody* bar = add_dynamic(*world, box.get(), {0.5f, 5.0f, 0.0f});
    hk_ref<hkpConstraintInstance> hinge(hkpConstraintInstance::create_limited_hinge(
        bar, nullptr, {-0.5f, 0, 0}, {0, 5, 0}, {0, 0, 1}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, -0.5236f, 0.5236f, 0.0f));
    world->add_constraint(hinge.get());
    for (int i = 0; i < 120; ++i) {
        world->step(k_constraint_dt);
    }
    vector3 const d = bar->position() - vector3{0, 5, 0};
    float const angle = std::atan2(d.y, d.x);
    EXPECT_NEAR(angle, -0.5236f, 0.05f);
}

TEST(physics_constraint, removing_a_body_takes_its_joints_out)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    hkpRigidBody* a = add_dynamic(*world, box.get(), {0, 3, 0});
    hkpRigidBody* b = add_dynamic(*world, box.get(), {2, 3, 0});
    hk_ref<hkpConstraintInstance> hinge(
        hkpConstraintInstance::create_hinge(a, b, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, 1}));
    world->add_constraint(hinge.get());
    world->remove_entity(b);
    EXPECT_EQ(hinge->world(), nullptr);
    world->step(k_constraint_dt);
}

}  // namespace

namespace {

/// Angle of a rotation about a unit axis (the rotation is taken to be one
/// about that axis).
float angle_about(const quaternion& q, const vector3& axis)
{
    float const s = q.x * axis.x + q.y * axis.y + q.z * axis.z;
    return 2.0f * std::atan2(s, q.w);
}

TEST(physics_constraint, ragdoll_joint_stops_twist_and_plane_motion_at_their_limits)
{
    struct row {
        const char* what;
        vector3 spin;
        vector3 axis;
        float limit;
    };
    // Twist axis y, plane axis x, third axis z (y x x = -z: the joint's
    // third axis points along -z, so its limits read mirrored about z).
    for (const row& r : {row{"twist", {0, 3, 0}, {0, 1, 0}, 0.5f}, row{"cone", {3, 0, 0}, {1, 0, 0}, 0.3f},
                         row{"plane", {0, 0, -3}, {0, 0, -1}, 0.4f}}) {
        hkpWorldCinfo info = test_world_info();
        info.gravity = {0, 0, 0};
        hk_ref<hkpWorld> world(new hkpWorld(info));
        hk_ref<hkpShape> limb(new hkpCapsuleShape({0, -0.5f, 0}, {0, 0.5f, 0}, 0.1f));
        hkpRigidBody* body = add_dynamic(*world, limb.get(), {0, 4.5f, 0});
        hk_ref<hkpConstraintInstance> joint(
            hkpConstraintInstance::create_ragdoll(body, nullptr, {0, 0.5f, 0}, {0, 5, 0}, {0, 1, 0}, {0, 1, 0},
                                                  {1, 0, 0}, {1, 0, 0}, -0.3f, 0.3f, -0.4f, 0.4f, -0.5f, 0.5f, 0.0f));
        world->add_constraint(joint.get());
        body->set_angular_velocity(r.spin);
        for (int i = 0; i < 90; ++i) {
            world->step(1.0f / 60.0f);
        }
        EXPECT_NEAR(angle_about(body->rotation(), r.axis), r.limit, 0.05f) << r.what;
    }
}

TEST(physics_constraint, malleable_joint_gives_more_under_the_same_load)
{
    auto sag = [](float strength) {
        hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
        hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
        hkpRigidBody* weight = add_dynamic(*world, box.get(), {0, 3, 0}, 50.0f);
        hk_ref<hkpConstraintInstance> hinge(
            hkpConstraintInstance::create_hinge(weight, nullptr, {0, 0.5f, 0}, {0, 3.5f, 0}, {0, 0, 1}, {0, 0, 1}));
        hinge->set_malleable(strength);
        world->add_constraint(hinge.get());
        for (int i = 0; i < 60; ++i) {
            world->step(1.0f / 60.0f);
        }
        return 3.0f - weight->position().y;
    };
    float const firm = sag(1.0f);
    float const soft = sag(0.2f);
    EXPECT_LT(firm, 0.01f);
    EXPECT_GT(soft, firm + 0.01f);
}

}  // namespace
