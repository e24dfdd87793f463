#include "game/multi/multi_core/multi_timer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/multi/multi_core/multi_geometry.h"
#include "game/navigation/road_spline.h"
#include "multi_session_support.h"

namespace {

class multi_timer_test : public multi_test::core_fixture {};

TEST_F(multi_timer_test, without_a_session_timers_run_on_the_local_clocks)
{
    multi_timer game;
    multi_timer real;
    multi_timer_init(&game, MULTI_TIMER_GAME);
    multi_timer_init(&real, MULTI_TIMER_REAL);
    EXPECT_FALSE(multi_timer_elapsed(&game));  // no deadline yet
    multi_timer_set(&game, 5000);
    multi_timer_set(&real, 5000);
    multi_test::fake_now() += 3000;
    EXPECT_EQ(multi_timer_remaining(&game), 2000);
    // While the game is paused only the real-time timer counts.
    game_clock_pause();
    multi_test::fake_now() += 2500;
    game_clock_unpause();
    EXPECT_EQ(multi_timer_remaining(&game), 2000);
    EXPECT_FALSE(multi_timer_elapsed(&game));
    EXPECT_TRUE(multi_timer_elapsed(&real));
    EXPECT_EQ(multi_timer_remaining(&real), 0);
    multi_test::fake_now() += 2000;
    EXPECT_TRUE(multi_timer_elapsed(&game));
}

TEST_F(multi_timer_test, adding_subtracting_and_holding)
{
    multi_timer t;
    multi_timer_init(&t, MULTI_TIMER_GAME);
    multi_timer_set(&t, 1000);
    EXPECT_EQ(multi_timer_add(&t, 500), 0);
    EXPECT_EQ(multi_timer_remaining(&t), 1500);
    multi_timer_subtract(&t, 200);
    EXPECT_EQ(multi_timer_remaining(&t), 1300);
    // Held: the remainder moves, the deadline does not count.
    t.held = multi_timer_remaining(&t);
    EXPECT_EQ(multi_timer_add(&t, 100), 1400);
    multi_timer_subtract(&t, 5000);  // never below 0
    EXPECT_EQ(t.held, 0);
    t.held = 700;
    multi_test::fake_now() += 10000;
    EXPECT_FALSE(multi_timer_elapsed(&t));
    EXPECT_EQ(multi_timer_remaining(&t), 700);
    multi_timer_resume(&t);
    EXPECT_EQ(multi_timer_remaining(&t), 700);
    multi_test::fake_now() += 700;
    EXPECT_TRUE(multi_timer_elapsed(&t));
}

TEST_F(multi_timer_test, with_a_session_timers_read_its_shared_clock)
{
    multi_session s;
    s.game_clock.value = 50000;
    multi_session_set_current(&s);
    multi_timer t;
    multi_timer_init(&t, MULTI_TIMER_GAME);
    multi_timer_set(&t, 1000);
    multi_test::fake_now() += 5000;  // the local clock does not matter
    EXPECT_EQ(multi_timer_remaining(&t), 1000);
    s.game_clock.value += 1000;
    EXPECT_TRUE(multi_timer_elapsed(&t));
    multi_session_set_current(nullptr);
}

matrix33 yaw(float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
}

TEST(multi_geometry, orientation_tolerance)
{
    const matrix33 a = yaw(0.3f);
    for (const float angle : {0.0f, 0.01f, 1.0f}) {
        EXPECT_TRUE(matrix_within_angle(a, a, angle)) << angle;
    }
    const matrix33 b = yaw(0.3f + 10.0f * 3.14159265f / 180.0f);
    EXPECT_TRUE(matrix_within_angle(a, b, 0.2f));
    EXPECT_FALSE(matrix_within_angle(a, b, 0.1f));
    EXPECT_TRUE(float_within(1.0f, 1.4f, 0.5f));
    EXPECT_FALSE(float_within(1.0f, 1.5f, 0.5f));  // equal is not within
}

TEST(multi_geometry, transform_interpolation_ends_at_both_transforms)
{
    const matrix43 a = {yaw(0.2f), {1, 2, 3}};
    const matrix43 b = {yaw(1.2f), {5, 6, 7}};
    for (const float f : {0.0f, 1.0f}) {
        matrix43 out{};
        transform_interpolate(&out, a, b, f);
        const matrix43& end = f == 0.0f ? a : b;
        EXPECT_NEAR(out.pos.x, end.pos.x, 1e-6f);
        EXPECT_NEAR(out.pos.z, end.pos.z, 1e-6f);
        EXPECT_NEAR(out.orient.fvec.x, end.orient.fvec.x, 1e-5f);
        EXPECT_NEAR(out.orient.rvec.z, end.orient.rvec.z, 1e-5f);
    }
    matrix43 half{};
    transform_interpolate(&half, a, b, 0.5f);
    EXPECT_NEAR(half.orient.fvec.x, std::sin(0.7f), 1e-5f);
    EXPECT_NEAR(half.pos.y, 4.0f, 1e-6f);
}

TEST(multi_geometry, road_following_on_straight_and_curved_splines)
{
    // Straight along +x: heading turns to +x, no side push.
    vector3 points[2] = {{0, 0, 0}, {30, 0, 0}};
    vector3 in_handles[2] = {{0, 0, 0}, {20, 0, 0}};
    vector3 out_handles[2] = {{10, 0, 0}, {40, 0, 0}};
    bezier_spline straight;
    bezier_spline_init(&straight, 2, points, in_handles, out_handles);
    const matrix33 facing_z = yaw(0.0f);
    road_follow_result r{};
    road_spline_follow(straight, 0.5f, 10.0f, facing_z, &r);
    EXPECT_NEAR(r.point.x, 15.0f, 1e-4f);
    EXPECT_NEAR(r.orientation.fvec.x, 1.0f, 1e-5f);
    EXPECT_NEAR(r.velocity.x, 10.0f, 1e-4f);
    EXPECT_NEAR(std::sqrt(r.side.x * r.side.x + r.side.y * r.side.y + r.side.z * r.side.z), 0.0f, 1e-6f);
    // A quarter circle of radius 20: curvature about 1/20, the side push
    // along the up row, k x speed long.
    const float h = 20.0f * bezier_arc_handle_factor(3.14159265f / 2.0f);
    vector3 arc_points[2] = {{0, 0, 0}, {20, 0, 20}};
    vector3 arc_in[2] = {{0, 0, 0}, {20 - h, 0, 20}};
    vector3 arc_out[2] = {{0, 0, h}, {0, 0, 0}};
    bezier_spline arc;
    bezier_spline_init(&arc, 2, arc_points, arc_in, arc_out);
    EXPECT_NEAR(road_spline_curvature(&arc, 0.5f), 1.0f / 20.0f, 0.002f);
    EXPECT_EQ(road_spline_curvature(nullptr, 0.5f), -1.0f);
    road_spline_follow(arc, 0.5f, 10.0f, facing_z, &r);
    EXPECT_NEAR(std::fabs(r.side.y), 0.5f, 0.02f);
}

struct sincos_case {
    float sines[4];
    float cosines[4];
};

// The rows of the rotation table, in double, from the same inputs.
void reference(const sincos_case& c, double out[12])
{
    const double sp = c.sines[0], sb = c.sines[1], sh = c.sines[2];
    const double cp = c.cosines[0], cb = c.cosines[1], ch = c.cosines[2];
    const double rows[12] = {cb * ch + sp * sb * sh,
                             sb * cp,
                             sp * sb * ch - cb * sh,
                             0,
                             sp * cb * sh - sb * ch,
                             cb * cp,
                             sb * sh + sp * cb * ch,
                             0,
                             cp * sh,
                             -sp,
                             cp * ch,
                             0};
    std::copy(rows, rows + 12, out);
}

TEST(multi_geometry, rotation_from_sines_and_cosines)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const sincos_case cases[] = {
        {{0, 0, 0, 0}, {1, 1, 1, 1}},                     // identity
        {{1, 0, 0, 0}, {0, 1, 1, 0}},                     // pitch 90 degrees: forward points down
        {{0, 0, 1, 0}, {1, 1, 0, 0}},                     // heading 90 degrees
        {{0, 0, 0, nan}, {1, 1, 1, nan}},                 // lane 3 is ignored
        {{0.5f, 0.5f, 0.5f, 7}, {0.5f, 0.5f, 0.5f, -7}},  // used as given
        {{0.3f, -0.8f, 0.6f, 0}, {0.95f, 0.6f, -0.8f, 0}},
    };
    for (const sincos_case& c : cases) {
        // Unaligned on both sides.
        alignas(16) float in[10];
        alignas(16) float out[14];
        std::copy(c.sines, c.sines + 4, in + 1);
        std::copy(c.cosines, c.cosines + 4, in + 5);
        matrix_from_angles_sincos(out + 1, in + 1, in + 5);
        double expected[12];
        reference(c, expected);
        for (int i = 0; i < 12; ++i) {
            EXPECT_NEAR(out[1 + i], expected[i], 1e-6) << "element " << i << " of case " << c.sines[0];
        }
    }
    float rows[12];
    const float s[4] = {1, 0, 0, 0};
    const float co[4] = {0, 1, 1, 0};
    matrix_from_angles_sincos(rows, s, co);
    EXPECT_EQ(rows[4], 0.0f);  // uvec (0, 0, 1)
    EXPECT_EQ(rows[6], 1.0f);
    EXPECT_EQ(rows[9], -1.0f);  // fvec (0, -1, 0)
}

}  // namespace
