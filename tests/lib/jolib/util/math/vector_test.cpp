#include "lib/jolib/util/math/vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lib/jolib/util/math/matrix.h"
#include "math_test_util.h"

namespace {

using math_test::near3;
using math_test::v4;

TEST(vector_normalize, SafeFormsSubstituteTheXAxis)
{
    struct Case {
        vector3 in;
        vector3 expected;
    };
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0}},
        {{1e-8f, 0, 0}, {1, 0, 0}},
        {{0, 2e-7f, 0}, {0, 1, 0}},
        {{0, -3, 4}, {0, -0.6f, 0.8f}},
    };
    for (const Case& c : cases) {
        vector3 out;
        vector3_normalize_safe(&out, c.in);
        EXPECT_TRUE(near3(out, c.expected, 1e-6f));
        __m128 v = vector3_load4(c.in);
        vector_normalize_safe(&v);
        EXPECT_TRUE(near3(v4(v), c.expected, 1e-6f));
    }
    vector3 out;
    vector3_normalize_xz_safe(&out, {0, 5, 0});
    EXPECT_TRUE(near3(out, {1, 0, 0}, 0));
    vector3_normalize_xz_safe(&out, {3, 5, -4});
    EXPECT_TRUE(near3(out, {0.6f, 0, -0.8f}, 1e-6f));

    __m128 nan = _mm_set_ps(0, 0, 0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(math_test::lane0(vector_normalize_safe(&nan)), 1e-7f);
    EXPECT_TRUE(near3(v4(nan), {1, 0, 0}, 0));

    __m128 tiny = _mm_set_ps(0, 5e-8f, 0, 0);
    EXPECT_FLOAT_EQ(math_test::lane0(vector3_normalize_get_length(&tiny)), 0.0f);
    EXPECT_TRUE(near3(v4(tiny), {1, 0, 0}, 0));
    __m128 v = _mm_set_ps(0, 4, 0, 3);
    EXPECT_FLOAT_EQ(math_test::lane0(vector3_normalize_get_length(&v)), 5.0f);
    __m128 xz = _mm_set_ps(0, 4, 9, 3);
    EXPECT_FLOAT_EQ(math_test::lane0(vector_normalize_xz(&xz)), 0.2f);
    EXPECT_TRUE(near3(v4(xz), {0.6f, 0, 0.8f}, 1e-6f));

    vector2 v2{0, 0};
    EXPECT_FLOAT_EQ(vector2_normalize(&v2), 1.0f);
    EXPECT_EQ(v2.x, 1.0f);
    EXPECT_EQ(v2.y, 0.0f);
    EXPECT_FALSE(vector2_is_finite({1, std::numeric_limits<float>::infinity()}));
    EXPECT_TRUE(vector_is_zero(_mm_set_ps(5, 9e-8f, -9e-8f, 0)));
    EXPECT_FALSE(vector_is_zero(_mm_set_ps(0, 0, 1e-7f, 0)));
}

TEST(vector, LengthApproxAndSmallHelpers)
{
    EXPECT_FLOAT_EQ(vector3_length_approx({3, 4, 0}), 4.375f);
    EXPECT_FLOAT_EQ(vector3_length_approx({1, 1, 1}), 1.1875f);
    EXPECT_FLOAT_EQ(vector3_length_approx({0, -7, 0}), 7.0f);
    EXPECT_FLOAT_EQ(vector3_distance_xz_squared({1, 100, 1}, {4, -3, 5}), 25.0f);
    EXPECT_TRUE(vector3_parallel({1, 2, 3}, {-2, -4, -6}, 1e-6f));
    EXPECT_FALSE(vector3_parallel({1, 0, 0}, {0, 1, 0}, 1e-6f));
    vector3 out;
    vector3_project_to_plane(&out, {1, 5, 2}, {0, 1, 0}, {0, 2, 0});
    EXPECT_TRUE(near3(out, {1, 2, 2}, 1e-6f));
    __m128 simd_out;
    vector3_project_to_plane_simd(&simd_out, vector3_load4({1, 5, 2}), vector3_load4({0, 1, 0}),
                                  vector3_load4({0, 2, 0}));
    EXPECT_TRUE(near3(v4(simd_out), {1, 2, 2}, 1e-6f));
    EXPECT_FLOAT_EQ(triangle_normal(&out, {0, 0, 0}, {2, 0, 0}, {2, 0, 2}), 4.0f);
    EXPECT_TRUE(near3(out, {0, -1, 0}, 1e-6f));
}

TEST(signed_angle, LimitsIgnoreTheAxisAndSignFollowsIt)
{
    const vector3 axes[] = {{0, 1, 0}, {0, -1, 0}, {1, 2, 3}};
    for (const vector3& axis : axes) {
        EXPECT_EQ(vector3_signed_angle({0, 2, 0}, {0, 5, 0}, axis), 0.0f);
        EXPECT_NEAR(vector3_signed_angle({1, 2, 3}, {2, 4, 6}, axis), 0.0f, 1e-3f);
        EXPECT_FLOAT_EQ(vector3_signed_angle({1, 0, 0}, {-3, 0, 0}, axis), k_pi);
        __m128 out;
        vector3_signed_angle_simd(&out, vector3_load4({1, 0, 0}), vector3_load4({-3, 0, 0}), vector3_load4(axis));
        EXPECT_FLOAT_EQ(math_test::lane0(out), k_pi);
    }
    // From +z toward +x about +y is a positive turn (the heading direction
    // runs the other way round, which is why heading is not this angle).
    EXPECT_FLOAT_EQ(vector3_signed_angle({1, 0, 0}, {0, 0, 1}, {0, -1, 0}), k_half_pi);
    EXPECT_FLOAT_EQ(vector3_signed_angle({1, 0, 0}, {0, 0, 1}, {0, 1, 0}), -k_half_pi);

    math_test::random_source rnd(7);
    for (int i = 0; i < 500; ++i) {
        const vector3 a = rnd.vec(10);
        const vector3 b = rnd.vec(10);
        const vector3 axis = rnd.vec(1);
        __m128 out;
        vector3_signed_angle_simd(&out, vector3_load4(a), vector3_load4(b), vector3_load4(axis));
        const float expected = vector3_signed_angle(a, b, axis);
        // The polynomial arccosine is steep near 0 and pi; 1e-3 holds on any
        // x86-64 estimate after one Newton step.
        EXPECT_NEAR(math_test::lane0(out), expected, 1e-3f) << i;
    }
}

TEST(rotate, AxisRotationsFollowTheRightHandRule)
{
    vector3 out;
    vector3_rotate_about_y(&out, {0, 0, 1}, k_half_pi);
    EXPECT_TRUE(near3(out, {1, 0, 0}, 1e-6f));
    vector3_rotate_about_x(&out, {0, 1, 0}, k_half_pi);
    EXPECT_TRUE(near3(out, {0, 0, 1}, 1e-6f));

    struct Case {
        vector3 p;
        float angle;
        vector3 centre;
        vector3 axis;
        vector3 expected;
    };
    const Case cases[] = {
        {{1, 0, 0}, k_half_pi, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 0, 1}, k_half_pi, {0, 0, 0}, {0, 3, 0}, {1, 0, 0}},    // vertical axis branch
        {{0, 0, 1}, k_half_pi, {0, 0, 0}, {0, -3, 0}, {-1, 0, 0}},  // reversed vertical axis
        {{2, 1, 0}, k_pi, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},        // about an off-origin line
        {{1, 1, 1}, 2.0943952f, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}},   // on the axis
        {{1, 0, 0}, 2.0943952f, {0, 0, 0}, {1, 1, 1}, {0, 1, 0}},   // a third turn cycles the axes
    };
    for (const Case& c : cases) {
        vector3_rotate_about_axis(&out, c.p, c.angle, c.centre, c.axis);
        EXPECT_TRUE(near3(out, c.expected, 1e-5f));
        const vector3 unit_axis = c.axis * (1.0f / vector3_length(c.axis));
        __m128 simd_out;
        vector3_rotate_about_axis_simd(&simd_out, vector3_load4(c.p), c.angle, vector3_load4(c.centre),
                                       vector3_load4(unit_axis));
        EXPECT_TRUE(near3(v4(simd_out), c.expected, 1e-5f));
    }
}

TEST(rotate, FrameTransformsRoundTrip)
{
    matrix33 m;
    matrix_set_from_fvec(&m, {1, -2, 3});
    const vector3 pos{10, -5, 2};
    vector3 p{0.5f, 7, -3};
    const vector3 original = p;
    vector3_transform_to_world(&p, pos, m);
    vector3 expected = m.rvec * 0.5f + m.uvec * 7.0f + m.fvec * -3.0f + pos;
    EXPECT_TRUE(near3(p, expected, 1e-5f));
    vector3_transform_to_local(&p, pos, m);
    EXPECT_TRUE(near3(p, original, 1e-5f));
}

TEST(sin_cos, MatchesTheLibraryAcrossTheRange)
{
    // The reduction by pi/2 in three parts keeps the error near one ulp of
    // the result across the whole range.
    double worst_sin = 0;
    double worst_cos = 0;
    double worst_small = 0;
    for (int i = -20000; i <= 20000; i += 4) {
        const float base = static_cast<float>(i) * 0.0031f;
        const __m128 x = _mm_set_ps(base, base + 0.0007f, -base, base * 0.5f);
        __m128 s;
        __m128 c;
        vector_sin_cos4(x, &s, &c);
        alignas(16) float xs[4], ss[4], cs[4];
        _mm_store_ps(xs, x);
        _mm_store_ps(ss, s);
        _mm_store_ps(cs, c);
        for (int k = 0; k < 4; ++k) {
            worst_sin = std::max(worst_sin, std::fabs(ss[k] - std::sin(static_cast<double>(xs[k]))));
            worst_cos = std::max(worst_cos, std::fabs(cs[k] - std::cos(static_cast<double>(xs[k]))));
            if (std::fabs(xs[k]) <= k_pi) {
                worst_small = std::max({worst_small, std::fabs(ss[k] - std::sin(static_cast<double>(xs[k]))),
                                        std::fabs(cs[k] - std::cos(static_cast<double>(xs[k])))});
            }
        }
    }
    EXPECT_LT(worst_small, 3e-7);
    EXPECT_LT(worst_sin, 1e-6);
    EXPECT_LT(worst_cos, 1e-6);
    // Quadrant edges, including halves rounded away from zero.
    const __m128 x = _mm_set_ps(-k_pi, k_pi, k_half_pi, -k_half_pi * 0.5f);
    __m128 s;
    __m128 c;
    vector_sin_cos4(x, &s, &c);
    EXPECT_TRUE(near3(v4(s), {-0.70710678f, 1.0f, 0.0f}, 1e-6f));
    EXPECT_TRUE(near3(v4(c), {0.70710678f, 0.0f, -1.0f}, 1e-6f));
}

}  // namespace
