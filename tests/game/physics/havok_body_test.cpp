// Bodies by handle and by id: creation and what it rewrites, ids that go
// stale, batches, the deferred shape change and the transforms.
#include "game/physics/havok_body.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/quaternion.h"
#include "physics_test_world.h"

namespace {

using physics_test::physics_fixture;

class body_handles : public physics_fixture {};

TEST_F(body_handles, a_box_falls_onto_the_ground_and_rests)
{
    box({0, -0.5f, 0}, {20, 1, 20}, 1, true);
    const havok_body_handle crate = box({0, 1.5f, 0}, {1, 1, 1}, 37, false);
    step(120);
    vector3 p;
    matrix33 m;
    ASSERT_TRUE(havok_body_get_transform(crate, &p, &m));
    EXPECT_NEAR(p.y, 0.505f, 0.01f);
}

TEST_F(body_handles, creation_rewrites_bad_placements_and_writes_the_box_inertia_back)
{
    havok_body_desc desc;
    desc.position = vector3{NAN, 2.0f, 0.0f};
    desc.orientation.uvec.y = INFINITY;
    desc.box_size = vector3{2.0f, 0.3f, 0.6f};
    desc.mass = 10.0f;
    const havok_body_handle handle = havok_body_create(&desc);
    ASSERT_NE(handle, HAVOK_BODY_NONE);
    bodies.push_back(handle);
    EXPECT_EQ(desc.position.x, 0.0f);
    EXPECT_EQ(desc.position.y, 0.0f);
    EXPECT_EQ(desc.orientation.uvec.y, 1.0f);
    EXPECT_NE(desc.flags & HAVOK_BODY_FLAG_INERTIA_GIVEN, 0u);
    EXPECT_FLOAT_EQ(desc.inertia.rvec.x, 10.0f * (0.09f + 0.36f) / 12.0f);
    EXPECT_EQ(desc.inertia.uvec.y, 0.001f);
    EXPECT_EQ(desc.inertia.fvec.z, 0.001f);
    EXPECT_FLOAT_EQ(havok_body_get(handle)->inertia_local().rvec.x, desc.inertia.rvec.x);

    // A second creation from the record keeps the inertia written there.
    desc.inertia.rvec.x = 5.0f;
    const havok_body_handle again = havok_body_create(&desc);
    bodies.push_back(again);
    EXPECT_EQ(havok_body_get(again)->inertia_local().rvec.x, 5.0f);

    // A tiny box: the rule's floor of 0.001.
    havok_body_desc tiny;
    tiny.box_size = vector3{0.01f, 0.01f, 0.01f};
    bodies.push_back(havok_body_create(&tiny));
    EXPECT_EQ(tiny.inertia.rvec.x, 0.001f);

    havok_body_desc unknown;
    unknown.shape_kind = 9;
    EXPECT_EQ(havok_body_create(&unknown), HAVOK_BODY_NONE);
    havok_body_desc missing;
    missing.shape_kind = HAVOK_SHAPE_TABLE;
    missing.shape_index = 17;
    EXPECT_EQ(havok_body_create(&missing), HAVOK_BODY_NONE);
    // The failed creations gave their handles back: the next is the next free.
    const havok_body_handle next = box({0, 5, 0}, {1, 1, 1}, 37, false);
    EXPECT_EQ(next, 3);
}

TEST_F(body_handles, ids_never_carry_generation_0_and_a_reused_slot_forgets_the_old_id)
{
    const havok_body_handle first = box({0, 0, 0}, {1, 1, 1}, 37, false);
    const havok_body_id old_id = havok_body_handle_validate(first);
    EXPECT_NE(old_id >> 16, 0);
    EXPECT_EQ(havok_body_from_handle(old_id), havok_body_get(first));
    havok_body_destroy(first);
    bodies.clear();
    EXPECT_EQ(havok_body_handle_validate(first), 0) << "an empty entry";
    EXPECT_EQ(havok_body_handle_validate(HAVOK_BODY_COUNT), 0);
    const havok_body_handle second = box({0, 0, 0}, {1, 1, 1}, 37, false);
    const havok_body_id new_id = havok_body_handle_validate(second);
    EXPECT_EQ(new_id & 0xFFFF, old_id & 0xFFFF) << "the slot is reused";
    EXPECT_EQ(havok_body_from_handle(old_id), nullptr);
    EXPECT_NE(havok_body_from_handle(new_id), nullptr);

    // Generations wrap from 0xFFFF to 1, never to 0.
    hk_ref<hkpShape> shape(new hkpSphereShape(1.0f));
    hkpRigidBodyCinfo info;
    info.shape = shape.get();
    bool saw_wrap = false;
    for (int i = 0; i < 0x10001; ++i) {
        const havok_body_id id = havok_rigid_body_create(info);
        ASSERT_NE(id >> 16, 0);
        saw_wrap = saw_wrap || ((id >> 16) & 0xFFFF) == 1;
        havok_rigid_body_release(id);
    }
    EXPECT_TRUE(saw_wrap);
}

TEST_F(body_handles, batches_flush_at_2000_and_at_the_end)
{
    havok_body_batch_begin(1);
    for (int i = 0; i < HAVOK_BODY_BATCH_SIZE; ++i) {
        box({static_cast<float>(i % 50) * 2.0f, 10.0f + static_cast<float>(i / 50) * 2.0f, 0}, {1, 1, 1}, 37, false);
    }
    EXPECT_FALSE(havok_body_is_in_world(bodies[0])) << "waiting in the batch";
    box({0, 200, 0}, {1, 1, 1}, 37, false);
    EXPECT_TRUE(havok_body_is_in_world(bodies[0])) << "the full list went in first";
    EXPECT_FALSE(havok_body_is_active(bodies[0])) << "mode 1 adds them asleep";
    EXPECT_FALSE(havok_body_is_in_world(bodies.back()));
    havok_body_batch_end();
    EXPECT_TRUE(havok_body_is_in_world(bodies.back()));

    // Destruction inside a batch: the body leaves at the flush, its id then.
    havok_body_batch_begin(0);
    hkpRigidBody* const body = havok_body_get(bodies[5]);
    const havok_body_id id = havok_body_handle_validate(bodies[5]);
    havok_body_destroy(bodies[5]);
    EXPECT_EQ(havok_body_from_handle(id), body);
    havok_body_batch_end();
    EXPECT_EQ(havok_body_from_handle(id), nullptr);
    bodies.erase(bodies.begin() + 5);
}

TEST_F(body_handles, gravity_factor_keyframe_and_transform_rows)
{
    const havok_body_handle b = box({0, 10, 0}, {1, 1, 1}, 37, false);
    for (const float f : {0.5f, 1.0f}) {
        havok_body_set_gravity_factor(b, f);
        EXPECT_EQ(havok_body_get(b)->gravity_factor(), f);
    }

    const havok_body_handle k = box({0, 0, 0}, {1, 1, 1}, 37, false);
    havok_body_set_motion_type(k, MOTION_KEYFRAMED);
    matrix33 turn;
    matrix_make_rotation_y(&turn, k_half_pi);
    havok_body_apply_hard_keyframe(k, turn, vector3{3, 0, 0}, 0.5f);
    step(30, 60.0f);
    vector3 p;
    matrix33 m;
    ASSERT_TRUE(havok_body_get_transform(k, &p, &m));
    EXPECT_NEAR(p.x, 3.0f, 1e-3f);
    havok_body_apply_hard_keyframe(k, turn, vector3{9, 0, 0}, 0.0f);  // t <= 0: nothing
    EXPECT_NEAR(havok_body_get_linear_velocity(k).x, 6.0f, 1e-3f);

    // The rows a turn of 90 degrees about y gives: those of the project's
    // quaternion_to_matrix on the body's rotation.
    havok_body_set_transform(k, vector3{1, 2, 3}, turn);
    ASSERT_TRUE(havok_body_get_transform(k, &p, &m));
    matrix33 expected;
    quaternion_to_matrix(havok_body_get(k)->rotation(), &expected);
    EXPECT_NEAR(m.rvec.z, expected.rvec.z, 1e-6f);
    EXPECT_NEAR(m.fvec.x, expected.fvec.x, 1e-6f);
    EXPECT_NEAR(std::fabs(m.rvec.z), 1.0f, 1e-5f);
    matrix44 rows;
    ASSERT_TRUE(havok_body_get_matrix(k, &rows));
    float r3[4];
    _mm_storeu_ps(r3, rows.row[3]);
    EXPECT_EQ(r3[1], 2.0f);
    EXPECT_EQ(r3[3], 1.0f);
    EXPECT_FALSE(havok_body_get_matrix(HAVOK_BODY_COUNT, &rows));
}

TEST_F(body_handles, a_level_start_with_a_body_left_never_hands_its_handle_out_again)
{
    const havok_body_handle kept = box({0, 10, 0}, {1, 1, 1}, 37, false);
    const havok_body_handle gone = box({0, 20, 0}, {1, 1, 1}, 37, false);
    havok_body_destroy(gone);
    bodies.pop_back();
    havok_body_handles_refill();
    std::set<havok_body_handle> handed;
    for (int i = 0; i < 3; ++i) {
        handed.insert(box({static_cast<float>(i) * 3.0f, 30, 0}, {1, 1, 1}, 37, false));
    }
    EXPECT_EQ(handed.count(kept), 0u);
    EXPECT_EQ(handed.size(), 3u);
    EXPECT_EQ(*handed.begin(), gone) << "the free handles in order";
}

TEST_F(body_handles, make_dynamic_requests_past_128_in_a_pass_are_dropped)
{
    for (int i = 0; i < HAVOK_MAKE_DYNAMIC_QUEUE_SIZE + 2; ++i) {
        box({static_cast<float>(i % 20) * 3.0f, 10.0f + static_cast<float>(i / 20) * 3.0f, 0}, {1, 1, 1}, 37, true);
    }
    for (const havok_body_handle b : bodies) {
        havok_body_queue_make_dynamic(b);
        havok_body_queue_make_dynamic(b);  // listed once
    }
    havok_body_process_make_dynamic();
    for (size_t i = 0; i < bodies.size(); ++i) {
        EXPECT_EQ(havok_body_handle_is_dynamic(bodies[i]), i < HAVOK_MAKE_DYNAMIC_QUEUE_SIZE) << i;
    }
    havok_body_queue_make_dynamic(bodies.back());
    havok_body_process_make_dynamic();
    EXPECT_TRUE(havok_body_handle_is_dynamic(bodies.back())) << "the next pass has room again";
}

TEST_F(body_handles, non_finite_velocities_are_refused_by_handle)
{
    const havok_body_handle b = box({0, 10, 0}, {1, 1, 1}, 37, false);
    EXPECT_TRUE(havok_body_set_linear_velocity(b, {1, 0, 0}));
    EXPECT_FALSE(havok_body_set_linear_velocity(b, {NAN, 0, 0}));
    havok_body_apply_impulse(b, {INFINITY, 0, 0});
    EXPECT_EQ(havok_body_get_linear_velocity(b).x, 1.0f);
    EXPECT_FALSE(havok_body_set_angular_velocity(-1, {1, 0, 0}));
    EXPECT_EQ(havok_body_get_mass(HAVOK_BODY_COUNT).x, 0.0f);
    EXPECT_EQ(havok_body_get_filter_info(-1), HAVOK_FILTER_IDLE);
}

}  // namespace
