#include <cmath>

#include "platform/physics/physics_fixture.h"

namespace {

constexpr float k_contact_dt = 1.0f / 60.0f;

struct recording_listener final : hkpContactListener {
    bool disable_all = false;
    int points = 0;
    int added = 0;
    int removed = 0;
    hkpContactPointEvent last;
    void contact_point_callback(hkpContactPointEvent& ev) override
    {
        ++points;
        last = ev;
        ev.disabled = disable_all;
    }
    void collision_added_callback(const hkpCollisionEvent&) override { ++added; }
    void collision_removed_callback(const hkpCollisionEvent&) override { ++removed; }
};

TEST(physics_contact, disabling_every_point_lets_a_box_fall_through_the_plane)
{
    for (bool const disable : {false, true}) {
        hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
        recording_listener listener;
        listener.disable_all = disable;
        world->add_contact_listener(&listener);
        hk_ref<hkpShape> floor(make_floor_shape());
        hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
        hkpRigidBody* ground = add_fixed(*world, floor.get(), k_floor_pos);
        hkpRigidBody* body = add_dynamic(*world, box.get(), {0.0f, 1.0f, 0.0f});
        for (int i = 0; i < 60; ++i) {
            world->step(k_contact_dt);
        }
        EXPECT_GT(listener.points, 0);
        if (disable) {
            EXPECT_LT(body->position().y, -1.0f);
        } else {
            EXPECT_NEAR(body->position().y, 0.505f, 0.01f);
            // Normal from B to A: up from the floor onto the box, or down.
            hkpRigidBody* const a = listener.last.body[0];
            EXPECT_TRUE((a == body && listener.last.normal.y > 0.99f) ||
                        (a == ground && listener.last.normal.y < -0.99f));
            EXPECT_EQ(listener.added, 1);
            EXPECT_EQ(listener.removed, 0);
        }
    }
}

TEST(physics_contact, points_are_reported_once_while_they_persist)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    recording_listener listener;
    world->add_contact_listener(&listener);
    hk_ref<hkpShape> floor(make_floor_shape());
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    add_fixed(*world, floor.get(), k_floor_pos);
    add_dynamic(*world, box.get(), {0.0f, 0.506f, 0.0f});
    for (int i = 0; i < 30; ++i) {
        world->step(k_contact_dt);
    }
    int const settled = listener.points;
    EXPECT_GE(settled, 1);
    EXPECT_LE(settled, 8);
    for (int i = 0; i < 60; ++i) {
        world->step(k_contact_dt);
    }
    EXPECT_EQ(listener.points, settled);
}

TEST(physics_contact, collision_added_and_removed_follow_touching)
{
    hkpWorldCinfo info = test_world_info();
    info.gravity = {0, 0, 0};
    hk_ref<hkpWorld> world(new hkpWorld(info));
    recording_listener listener;
    world->add_contact_listener(&listener);
    hk_ref<hkpShape> sphere(new hkpSphereShape(0.5f));
    add_fixed(*world, sphere.get(), {0, 0, 0})->set_restitution(1.0f);
    hkpRigidBody* ball = add_dynamic(*world, sphere.get(), {-3, 0, 0});
    ball->set_linear_velocity({6, 0, 0});
    ball->set_restitution(1.0f);
    for (int i = 0; i < 60 && listener.removed == 0; ++i) {
        world->step(k_contact_dt);
    }
    EXPECT_EQ(listener.added, 1);
    EXPECT_EQ(listener.removed, 1);
    EXPECT_LT(ball->linear_velocity().x, 0.0f);
}

TEST(physics_contact, inverse_mass_factor_zero_leaves_a_unmoved_by_b)
{
    for (bool const scaled : {false, true}) {
        hkpWorldCinfo info = test_world_info();
        info.gravity = {0, 0, 0};
        hk_ref<hkpWorld> world(new hkpWorld(info));
        hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
        hkpRigidBody* a = add_dynamic(*world, box.get(), {0, 0, 0}, 1.0f);
        hkpRigidBody* b = add_dynamic(*world, box.get(), {-2.0f, 0, 0}, 5.0f);
        b->set_linear_velocity({4.0f, 0, 0});
        if (scaled) {
            world->set_inv_mass_scaling_for_contact(a, b, {0, 0, 0, 0}, {1, 1, 1, 1});
        }
        for (int i = 0; i < 45; ++i) {
            world->step(k_contact_dt);
        }
        if (scaled) {
            // A behaves as immovable for B: B stops (or bounces back), A stays.
            EXPECT_NEAR(a->position().x, 0.0f, 1e-4f);
            EXPECT_EQ(a->linear_velocity().x, 0.0f);
            EXPECT_LE(b->linear_velocity().x, 1e-3f);
            EXPECT_LT(b->position().x, -0.98f);
        } else {
            EXPECT_GT(a->position().x, 0.5f);
        }
    }
}

// Factors are four lanes per body: (0, 1, 0, 1) lets B push A along and turn
// it about its own y axis only, where the unscaled hit also tips it over.
TEST(physics_contact, four_lane_factors_scale_mass_and_inertia_about_the_body_axes)
{
    for (bool const scaled : {false, true}) {
        hkpWorldCinfo info = test_world_info();
        info.gravity = {0, 0, 0};
        hk_ref<hkpWorld> world(new hkpWorld(info));
        hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
        hk_ref<hkpShape> ball(new hkpSphereShape(0.2f));
        hkpRigidBody* a = add_dynamic(*world, box.get(), {0, 0, 0}, 1.0f);
        // Off the face's centre in y and z: the push has a lever about y and z.
        hkpRigidBody* b = add_dynamic(*world, ball.get(), {-2.0f, 0.3f, 0.3f}, 2.0f);
        b->set_linear_velocity({4.0f, 0, 0});
        if (scaled) {
            world->set_inv_mass_scaling_for_contact(a, b, {0, 1, 0, 1}, {1, 1, 1, 1});
        }
        for (int i = 0; i < 40; ++i) {
            world->step(k_contact_dt);
        }
        const vector3 w = a->angular_velocity();
        EXPECT_GT(a->position().x, 0.2f) << scaled;
        EXPECT_GT(std::fabs(w.y), 0.1f) << scaled;
        if (scaled) {
            EXPECT_NEAR(w.x, 0.0f, 1e-3f);
            EXPECT_NEAR(w.z, 0.0f, 1e-3f);
        } else {
            EXPECT_GT(std::fabs(w.z), 0.1f);
        }
    }
}

/// Refuses pairs where either side carries the word 7.
struct refuse_seven final : hkpCollisionFilter {
    bool is_collision_enabled(const hkpCollidable& a, const hkpCollidable& b) const override
    {
        return a.filter_info != 7 && b.filter_info != 7;
    }
};

// Changes the layer makes by taking a body out of the simulation and back
// (a filter update, a motion-type switch, a new centre of mass) do not end
// the contacts of pairs that still touch; a pair the change parts ends once,
// after the next step.
TEST(physics_contact, a_body_put_back_by_the_layer_keeps_the_contacts_that_still_touch)
{
    hkpWorldCinfo info = test_world_info();
    hk_ref<refuse_seven> filter(new refuse_seven());
    info.collision_filter = filter.get();
    hk_ref<hkpWorld> world(new hkpWorld(info));
    recording_listener listener;
    world->add_contact_listener(&listener);
    hk_ref<hkpShape> floor(make_floor_shape());
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    add_fixed(*world, floor.get(), k_floor_pos);
    hkpRigidBody* body = add_dynamic(*world, box.get(), {0.0f, 0.505f, 0.0f});
    for (int i = 0; i < 30; ++i) {
        world->step(k_contact_dt);
    }
    ASSERT_EQ(listener.added, 1);
    ASSERT_EQ(listener.removed, 0);
    struct row {
        const char* what;
        void (*change)(hkpWorld&, hkpRigidBody&);
    };
    const row rows[] = {
        {"a filter update that still collides",
         [](hkpWorld& w, hkpRigidBody& b) {
             b.set_collision_filter_info(3);
             w.update_collision_filter_on_world_object(&b);
         }},
        {"keyframed and back",
         [](hkpWorld&, hkpRigidBody& b) {
             b.set_motion_type(MOTION_KEYFRAMED);
             b.set_motion_type(MOTION_DYNAMIC);
         }},
        {"a new centre of mass",
         [](hkpWorld&, hkpRigidBody& b) {
             b.set_center_of_mass_local({0, -0.1f, 0});
         }},
        // Asleep on a fixed body the pair is not tested: it waits, and
        // touches again once the body wakes.
        {"a filter update while asleep",
         [](hkpWorld& w, hkpRigidBody& b) {
             b.deactivate();
             b.set_collision_filter_info(5);
             w.update_collision_filter_on_world_object(&b);
         }},
        {"woken", [](hkpWorld&, hkpRigidBody& b) { b.activate(); }},
    };
    for (const row& r : rows) {
        r.change(*world, *body);
        for (int i = 0; i < 5; ++i) {
            world->step(k_contact_dt);
        }
        EXPECT_EQ(listener.added, 1) << r.what;
        EXPECT_EQ(listener.removed, 0) << r.what;
    }
    // A word the filter refuses parts the pair: one end, after the next step.
    body->set_collision_filter_info(7);
    world->update_collision_filter_on_world_object(body);
    EXPECT_EQ(listener.removed, 0);
    world->step(k_contact_dt);
    EXPECT_EQ(listener.removed, 1);
    for (int i = 0; i < 5; ++i) {
        world->step(k_contact_dt);
    }
    EXPECT_EQ(listener.removed, 1);
    EXPECT_EQ(listener.added, 1);
}

TEST(physics_contact, mass_factor_applies_only_to_its_pair)
{
    hkpWorldCinfo info = test_world_info();
    info.gravity = {0, 0, 0};
    hk_ref<hkpWorld> world(new hkpWorld(info));
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    hkpRigidBody* a = add_dynamic(*world, box.get(), {0, 0, 0});
    hkpRigidBody* b = add_dynamic(*world, box.get(), {-3.0f, 0, 0});
    hkpRigidBody* c = add_dynamic(*world, box.get(), {0, 3.0f, 0});
    world->set_inv_mass_scaling_for_contact(a, b, {0, 0, 0, 0}, {1, 1, 1, 1});
    c->set_linear_velocity({0, -4.0f, 0});
    for (int i = 0; i < 45; ++i) {
        world->step(k_contact_dt);
    }
    // C was free to push A.
    EXPECT_LT(a->position().y, -0.3f);
    world->remove_inv_mass_scaling_for_contact(a, b);
}

/// Refuses every list child whose filter word is 7.
struct child_filter final : hkpCollisionFilter {
    bool is_collision_enabled(const hkpCollidable&, const hkpCollidable&) const override { return true; }
    bool is_child_collision_enabled(const hkpCollidable&, const hkpCollidable& b, uint32_t key) const override
    {
        const auto* list = static_cast<const hkpListShape*>(hk_shape_container_root(b.shape));
        return list->child_filter_info(key) != 7;
    }
};

TEST(physics_contact, refused_list_child_lets_a_box_through_the_other_does_not)
{
    hkpWorldCinfo info = test_world_info();
    hk_ref<child_filter> filter(new child_filter());
    info.collision_filter = filter.get();
    hk_ref<hkpWorld> world(new hkpWorld(info));
    hk_ref<hkpShape> left(new hkpTransformShape(make_floor_shape(), {{-60, -0.5f, 0}, {0, 0, 0, 1}}));
    hk_ref<hkpShape> right(new hkpTransformShape(make_floor_shape(), {{60, -0.5f, 0}, {0, 0, 0, 1}}));
    // The transform shapes hold their children; drop the creation references.
    const_cast<hkpShape*>(static_cast<hkpTransformShape*>(left.get())->child())->remove_reference();
    const_cast<hkpShape*>(static_cast<hkpTransformShape*>(right.get())->child())->remove_reference();
    hk_ref<hkpListShape> ground(new hkpListShape({left.get(), right.get()}));
    ground->set_child_filter_info(0, 7);
    add_fixed(*world, ground.get());
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    hkpRigidBody* over_left = add_dynamic(*world, box.get(), {-60, 1, 0});
    hkpRigidBody* over_right = add_dynamic(*world, box.get(), {60, 1, 0});
    for (int i = 0; i < 60; ++i) {
        world->step(k_contact_dt);
    }
    EXPECT_LT(over_left->position().y, -1.0f);
    EXPECT_NEAR(over_right->position().y, 0.505f, 0.01f);
}

/// Word of child `key` of a collidable's list.
uint32_t child_word(const hkpCollidable& c, uint32_t key)
{
    return static_cast<const hkpListShape*>(hk_shape_container_root(c.shape))->child_filter_info(key);
}

/// Refuses children whose words are 5 and 9 when asked about both at once;
/// alone, every child passes.
struct pair_filter final : hkpCollisionFilter {
    bool is_collision_enabled(const hkpCollidable&, const hkpCollidable&) const override { return true; }
    bool is_child_pair_collision_enabled(const hkpCollidable& a, uint32_t key_a, const hkpCollidable& b,
                                         uint32_t key_b) const override
    {
        const uint32_t wa = child_word(a, key_a);
        const uint32_t wb = child_word(b, key_b);
        return !((wa == 5 && wb == 9) || (wa == 9 && wb == 5));
    }
};

TEST(physics_contact, two_list_children_are_asked_about_together)
{
    struct row {
        const char* what;
        bool pair_filter;  // else the child filter above, through the default pair hook
        uint32_t falling_word;
        uint32_t floor_word;
        bool falls_through;
    };
    const row rows[] = {
        {"the pair hook refuses 5 against 9", true, 5, 9, true},
        {"the pair hook passes 6 against 9", true, 6, 9, false},
        {"the default asks the child test of the falling child", false, 7, 9, true},
        {"the default asks the child test of the floor child", false, 9, 7, true},
        {"the default passes two children it accepts", false, 6, 9, false},
    };
    for (const row& r : rows) {
        hkpWorldCinfo info = test_world_info();
        hk_ref<hkpCollisionFilter> filter(r.pair_filter ? static_cast<hkpCollisionFilter*>(new pair_filter())
                                                        : static_cast<hkpCollisionFilter*>(new child_filter()));
        info.collision_filter = filter.get();
        hk_ref<hkpWorld> world(new hkpWorld(info));
        hk_ref<hkpShape> floor_box(make_floor_shape());
        hk_ref<hkpListShape> floor(new hkpListShape({floor_box.get()}));
        floor->set_child_filter_info(0, r.floor_word);
        add_fixed(*world, floor.get(), k_floor_pos);
        hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
        hk_ref<hkpListShape> falling(new hkpListShape({box.get()}));
        falling->set_child_filter_info(0, r.falling_word);
        hkpRigidBody* body = add_dynamic(*world, falling.get(), {0, 1, 0});
        for (int i = 0; i < 60; ++i) {
            world->step(k_contact_dt);
        }
        if (r.falls_through) {
            EXPECT_LT(body->position().y, -1.0f) << r.what;
        } else {
            EXPECT_NEAR(body->position().y, 0.505f, 0.01f) << r.what;
        }
    }
}

}  // namespace

namespace {

/// Removes the falling box from the world at its first contact.
struct remover final : hkpContactListener {
    hkpWorld* world = nullptr;
    hkpRigidBody* victim = nullptr;
    bool stepping_when_told = false;
    int calls = 0;
    void contact_point_callback(hkpContactPointEvent&) override
    {
        ++calls;
        stepping_when_told = world->is_simulating();
        world->remove_entity(victim);
    }
};

TEST(physics_contact, removal_from_inside_the_step_waits_for_the_next_step)
{
    hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
    hk_ref<hkpShape> floor(make_floor_shape());
    hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
    add_fixed(*world, floor.get(), k_floor_pos);
    hkpRigidBody* body = add_dynamic(*world, box.get(), {0, 0.5f, 0});
    hk_ref<hkpRigidBody> keep(body);
    body->add_reference();
    remover r;
    r.world = world.get();
    r.victim = body;
    world->add_contact_listener(&r);
    world->step(1.0f / 60.0f);
    EXPECT_GT(r.calls, 0);
    EXPECT_TRUE(r.stepping_when_told);
    EXPECT_EQ(body->world(), world.get());
    world->remove_contact_listener(&r);
    world->step(1.0f / 60.0f);
    EXPECT_EQ(body->world(), nullptr);
}

}  // namespace

namespace {

TEST(physics_contact, surface_velocity_carries_a_box_along_a_conveyor)
{
    for (float const speed : {0.0f, 2.0f}) {
        hk_ref<hkpWorld> world(new hkpWorld(test_world_info()));
        hk_ref<hkpShape> floor(make_floor_shape());
        hk_ref<hkpShape> box(new hkpBoxShape({0.5f, 0.5f, 0.5f}));
        hkpRigidBody* belt = add_fixed(*world, floor.get(), k_floor_pos);
        belt->set_surface_velocity({speed, 0, 0});
        hkpRigidBody* body = add_dynamic(*world, box.get(), {0, 0.505f, 0});
        for (int i = 0; i < 90; ++i) {
            world->step(1.0f / 60.0f);
        }
        EXPECT_NEAR(body->linear_velocity().x, speed, 0.05f) << speed;
        EXPECT_NEAR(body->linear_velocity().z, 0.0f, 0.05f) << speed;
        EXPECT_NEAR(body->position().y, 0.505f, 0.01f) << speed;
    }
}

}  // namespace
