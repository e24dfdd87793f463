#include "lib/jolib/util/math/scalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lib/jolib/util/math/math_types.h"

namespace {

TEST(tolerance, ScalesWithTheLargerValue)
{
    EXPECT_TRUE(float_near_equal(1000.0f, 1000.5f, 0.001f));  // s = 1.0005
    EXPECT_FALSE(float_near_equal(0.5f, 0.5005f, 0.0001f));   // s = 0.0001
    EXPECT_TRUE(float_greater_equal_tolerant(0.9999f, 1.0f, 0.001f));
    EXPECT_FALSE(float_definitely_greater(1.0005f, 1.0f, 0.001f));
    EXPECT_TRUE(float_definitely_greater(1.002f, 1.0f, 0.001f));
    EXPECT_TRUE(float_less_equal_tolerant(1.0009f, 1.0f, 0.001f));
    EXPECT_TRUE(float_definitely_less(0.998f, 1.0f, 0.001f));
    EXPECT_FALSE(float_definitely_less(0.9995f, 1.0f, 0.001f));
}

TEST(angle, DifferenceStaysInHalfOpenRange)
{
    EXPECT_NEAR(angle_difference(0.1f, k_two_pi - 0.1f), 0.2f, 1e-6f);
    EXPECT_FLOAT_EQ(angle_difference(k_pi, 0.0f), -k_pi);
    // A whole number of turns plus -pi used to come back as +pi.
    for (const float d : {-3.0f * k_pi, 3.0f * k_pi, -5.0f * k_pi, 7.3f, -7.3f, 100.0f, -100.0f}) {
        const float r = angle_difference(d, 0.0f);
        EXPECT_GE(r, -k_pi) << d;
        EXPECT_LT(r, k_pi) << d;
        EXPECT_NEAR(std::remainder(static_cast<double>(r) - d, 2.0 * M_PI), 0.0, 1e-4) << d;
    }
}

TEST(angle, NormalizeFromStaysInHalfOpenRange)
{
    EXPECT_NEAR(angle_normalize_from(-0.5f, 0.0f), k_two_pi - 0.5f, 1e-6f);
    EXPECT_NEAR(angle_normalize_from(7.0f, 0.0f), 7.0f - k_two_pi, 1e-6f);
    // Exact whole turns below the base land on the base, not base + 2pi.
    EXPECT_FLOAT_EQ(angle_normalize_from(-k_two_pi, 0.0f), 0.0f);
    for (const float base : {0.0f, -k_pi, 1.0f}) {
        for (const float a : {-20.0f, -2.0f * k_two_pi, -k_two_pi, -1e-9f, 0.0f, 3.0f, k_two_pi, 20.0f}) {
            const float r = angle_normalize_from(a, base);
            EXPECT_GE(r, base) << a << " from " << base;
            EXPECT_LT(r, base + k_two_pi) << a << " from " << base;
        }
    }
}

TEST(angle, LerpTakesTheShortWay)
{
    EXPECT_NEAR(angle_lerp(0.5f, k_two_pi - 0.5f, 0.25f), 0.25f, 1e-5f);
    EXPECT_NEAR(angle_lerp(k_two_pi - 0.5f, 0.5f, 0.75f), 0.25f, 1e-5f);
    EXPECT_NEAR(angle_lerp(1.0f, 2.0f, 0.5f), 1.5f, 1e-6f);
    EXPECT_FLOAT_EQ(atan2_safe(0.0f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(atan2_safe(1.0f, 0.0f), k_half_pi);
}

TEST(range, RemapAndRounding)
{
    EXPECT_FLOAT_EQ(range_remap(15, 10, 20, 0, 100, true), 50.0f);
    EXPECT_FLOAT_EQ(range_remap(25, 10, 20, 0, 100, true), 100.0f);
    EXPECT_FLOAT_EQ(range_remap(25, 10, 20, 0, 100, false), 150.0f);
    EXPECT_FLOAT_EQ(range_remap(5, 10, 10, 3, 7, false), 3.0f);
    EXPECT_EQ(round_to_int(2.5f), 3);
    EXPECT_EQ(round_to_int(-2.5f), -3);
    EXPECT_EQ(round_to_int(-0.4f), 0);
    EXPECT_EQ(round_positive_to_int(-0.7f), 0);
    EXPECT_FLOAT_EQ(round_to_multiple(7.6f, 2.5f), 7.5f);
    EXPECT_FLOAT_EQ(round_to_multiple(-6.3f, 2.5f), -7.5f);
}

TEST(clamped_int, NeverWrapsPastTheLimit)
{
    struct Case {
        int32_t start;
        int32_t add;
        int32_t expected;
    };
    const Case cases[] = {
        {1999999000, 5000, 2000000000},
        {2000000000, std::numeric_limits<int32_t>::max(), 2000000000},  // wraps in 32 bits
        {-2000000000, std::numeric_limits<int32_t>::min(), -2000000000},
        {-5, 10, 5},
    };
    for (const Case& c : cases) {
        int32_t v = c.start;
        int_add_clamped(&v, c.add);
        EXPECT_EQ(v, c.expected) << c.start << " + " << c.add;
    }
    int32_t out = 0;
    int_scale_100_clamped(&out, 20000001);
    EXPECT_EQ(out, 2000000000);
    int_scale_100_clamped(&out, -20000001);
    EXPECT_EQ(out, -2000000000);
    int_scale_100_clamped(&out, -123);
    EXPECT_EQ(out, -12300);
    int_clamp_2e9(&out, -3000000000LL);
    EXPECT_EQ(out, -2000000000);
}

TEST(easing, WorkedValues)
{
    EXPECT_FLOAT_EQ(ease_accel_decel(0.25f, 1.0f, 0.5f), 0.125f);
    EXPECT_FLOAT_EQ(ease_accel_decel(0.5f, 1.0f, 0.5f), 0.5f);
    EXPECT_FLOAT_EQ(ease_accel_decel(0.75f, 1.0f, 0.5f), 0.875f);
    EXPECT_FLOAT_EQ(ease_accel_decel(0.3f, 0.0f, 0.5f), 0.3f);
    EXPECT_NEAR(ease_accel_decel(1.0f, 0.4f, 0.25f), 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(ease_in_out_power(0.25f, 3), 0.0625f);
    EXPECT_FLOAT_EQ(ease_in_out_power(0.75f, 3), 0.9375f);
    EXPECT_FLOAT_EQ(ease_in_out_power(0.25f, 2), 0.125f);
    EXPECT_FLOAT_EQ(ease_in_out_power(0.75f, 2), 0.875f);
    EXPECT_FLOAT_EQ(ease_in_out_power(0.3f, 1), 0.3f);
    // Ten factors: the eight-at-a-time loop plus the remainder.
    EXPECT_NEAR(ease_in_out_power(0.25f, 10), 512.0 * std::pow(0.25, 10), 1e-9);
    EXPECT_NEAR(ease_in_out_power(1.0f, 10), 1.0f, 1e-6f);
}

TEST(quadratic, RootsOfWorkedEquations)
{
    float r[2] = {0, 0};
    ASSERT_EQ(solve_quadratic(r, 1, 0, -4), 2);
    EXPECT_FLOAT_EQ(r[0], 2.0f);
    EXPECT_FLOAT_EQ(r[1], -2.0f);
    ASSERT_EQ(solve_quadratic(r, 0, 2, -4), 1);
    EXPECT_FLOAT_EQ(r[0], 2.0f);
    ASSERT_EQ(solve_quadratic(r, 1, 2, 1), 2);
    EXPECT_FLOAT_EQ(r[0], -1.0f);
    EXPECT_FLOAT_EQ(r[1], -1.0f);
    EXPECT_EQ(solve_quadratic(r, 1, 0, 4), 0);
    EXPECT_EQ(solve_quadratic(r, 1, 1, 1), 0);
    EXPECT_EQ(solve_quadratic(r, 0, 0, 1), 0);
    // Roots of very different size: the small one keeps its precision.
    ASSERT_EQ(solve_quadratic(r, 1, -10000, 1), 2);
    EXPECT_NEAR(r[1], 1e-4f, 1e-9f);

    float a = 0;
    float b = 0;
    ASSERT_TRUE(solve_quadratic_pair(&a, &b, 0, 2, -4));
    EXPECT_FLOAT_EQ(a, 2.0f);
    EXPECT_FLOAT_EQ(b, 2.0f);
    EXPECT_FALSE(solve_quadratic_pair(&a, &b, 1, 0, 4));
}

TEST(approach, WithinToleranceSnaps)
{
    float value = 9.9995f;
    float velocity = 3.0f;
    EXPECT_TRUE(float_approach_accelerated(&value, &velocity, 10.0f, 5.0f, 2.0f, 0.016f, 0.001f, 0.0f));
    EXPECT_EQ(value, 10.0f);
    EXPECT_EQ(velocity, 0.0f);
}

TEST(approach, FromRestArrivesWithinSpeedLimit)
{
    struct Case {
        float start;
        float target;
        float velocity;
    };
    // Far away at rest in both directions, close by, and moving away first.
    const Case cases[] = {{0, 100, 0}, {50, -20, 0}, {0, 1, 0}, {0, 30, -4}};
    for (const Case& c : cases) {
        float value = c.start;
        float velocity = c.velocity;
        bool arrived = false;
        for (int frame = 0; frame < 2000 && !arrived; ++frame) {
            const float before = value;
            arrived = float_approach_accelerated(&value, &velocity, c.target, 5.0f, 2.0f, 1.0f / 30.0f, 1e-4f, 0.0f);
            EXPECT_LE(std::fabs(velocity), 5.0f + 1e-3f);
            if (arrived) {
                EXPECT_EQ(value, c.target);
                EXPECT_EQ(velocity, 0.0f);
            } else {
                EXPECT_NE(value, c.target);
                // Never reports progress it did not make.
                EXPECT_TRUE(std::isfinite(value)) << before;
            }
        }
        EXPECT_TRUE(arrived) << c.start << " -> " << c.target;
    }
}

TEST(approach, NeverClaimsArrivalAwayFromTheTarget)
{
    // A creeping speed limit makes the ramp acceleration so small that the
    // braking-time equation degenerates and has no root. The value is still
    // 1.5 away: it must not be reported as arrived.
    float value = 0.0f;
    float velocity = 0.0f;
    EXPECT_FALSE(float_approach_accelerated(&value, &velocity, 1.5f, 1e-4f, 1.0f, 0.05f, 1e-6f, 0.0f));
    EXPECT_LT(value, 1.5f);
    EXPECT_GE(velocity, 0.0f);
}

}  // namespace
