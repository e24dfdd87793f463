#include "lib/jolib/util/math/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/vector.h"
#include "math_test_util.h"

namespace {

using math_test::near3;
using math_test::near33;

::testing::AssertionResult same_rotation(const quaternion& a, const quaternion& b, float tol)
{
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    if (std::fabs(d - 1.0f) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                         << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

quaternion random_unit(math_test::random_source& rnd)
{
    quaternion q{rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1)};
    quaternion_normalize(&q);
    return q;
}

TEST(quaternion_matrix, WorkedFrames)
{
    quaternion q;
    quaternion_set_identity(&q);
    matrix33 m;
    quaternion_to_matrix(q, &m);
    EXPECT_TRUE(near33(m, matrix33_identity, 0));

    for (const float h : {0.5f, -2.0f, k_pi}) {
        quaternion_set(&q, 0, std::sin(h / 2), 0, std::cos(h / 2));
        quaternion_to_matrix(q, &m);
        matrix33 y;
        matrix_make_rotation_y(&y, h);
        EXPECT_TRUE(near33(m, y, 1e-6f)) << h;
        matrix33 inv;
        quaternion_inverse_to_matrix(q, &inv);
        matrix33 t;
        matrix_transpose(&t, m);
        EXPECT_TRUE(near33(inv, t, 1e-6f));
    }

    // A half turn about y (trace -1) goes through the largest-diagonal branch.
    matrix33 half;
    matrix_make_rotation_y(&half, k_pi);
    quaternion_from_matrix(&q, half);
    EXPECT_TRUE(same_rotation(q, {0, 1, 0, 0}, 1e-6f));
    aligned_matrix33 a;
    matrix_from_packed33(&a, half);
    matrix_to_quaternion(a, &q);
    EXPECT_TRUE(same_rotation(q, {0, 1, 0, 0}, 1e-5f));

    quaternion_from_axis_angle(&q, {0, 1, 0}, 1.0f);
    EXPECT_NEAR(q.y, std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(q.w, std::cos(0.5f), 1e-6f);
}

TEST(quaternion_matrix, RoundTripsEveryBranch)
{
    math_test::random_source rnd(41);
    // Random rotations plus near-half-turns about each axis, so every branch
    // of the matrix-to-quaternion conversion runs.
    for (int i = 0; i < 400; ++i) {
        quaternion q = random_unit(rnd);
        if (i % 4 != 3) {
            float* c = &q.x;
            c[i % 4] = 1.0f;
            q.w = rnd.uniform(-0.05f, 0.05f);
            quaternion_normalize(&q);
        }
        matrix33 m;
        quaternion_to_matrix(q, &m);
        quaternion back;
        EXPECT_EQ(quaternion_from_matrix(&back, m), &back);
        EXPECT_TRUE(same_rotation(back, q, 1e-5f)) << i;
        aligned_matrix33 a;
        quaternion_to_matrix_simd(&a, q);
        matrix33 packed;
        matrix_to_packed33(&packed, a);
        EXPECT_TRUE(near33(packed, m, 0));
        matrix_to_quaternion(a, &back);
        EXPECT_TRUE(same_rotation(back, q, 1e-5f)) << i;
        EXPECT_NEAR(back.x * back.x + back.y * back.y + back.z * back.z + back.w * back.w, 1.0f, 1e-5f);
        matrix43 m43;
        quaternion_to_matrix43(q, &m43);
        EXPECT_TRUE(near3(m43.pos, vector3_zero, 0));
    }
}

TEST(quaternion_multiply, AppliesTheFirstArgumentFirst)
{
    quaternion about_y;
    quaternion about_x;
    quaternion_from_axis_angle(&about_y, {0, 1, 0}, k_half_pi);
    quaternion_from_axis_angle(&about_x, {1, 0, 0}, k_half_pi);
    quaternion both;
    quaternion_multiply(&both, about_y, about_x);
    matrix33 m;
    quaternion_to_matrix(both, &m);
    vector3 z;
    vector3_rotate_to_world(&z, {0, 0, 1}, m);
    EXPECT_TRUE(near3(z, {1, 0, 0}, 1e-6f));  // +z to +x by y, kept by x

    // The product matches multiplying the frames in the same order.
    math_test::random_source rnd(43);
    for (int i = 0; i < 100; ++i) {
        const quaternion a = random_unit(rnd);
        const quaternion b = random_unit(rnd);
        quaternion_multiply(&both, a, b);
        matrix33 ma, mb, expected;
        quaternion_to_matrix(a, &ma);
        quaternion_to_matrix(b, &mb);
        matrix33_multiply(ma, &expected, mb);
        quaternion_to_matrix(both, &m);
        EXPECT_TRUE(near33(m, expected, 1e-5f)) << i;
        quaternion c;
        quaternion_conjugate(a, &c);
        quaternion_multiply(&both, a, c);
        EXPECT_TRUE(same_rotation(both, {0, 0, 0, 1}, 1e-5f));
    }
}

TEST(slerp, ShorterArcAndLinearLimit)
{
    math_test::random_source rnd(47);
    const quaternion q = random_unit(rnd);
    const quaternion neg{-q.x, -q.y, -q.z, -q.w};
    for (const float t : {0.0f, 0.3f, 1.0f}) {
        quaternion out;
        quaternion_slerp(&out, q, neg, t);
        EXPECT_TRUE(near3({out.x, out.y, out.z}, {q.x, q.y, q.z}, 1e-6f)) << t;
        EXPECT_NEAR(out.w, q.w, 1e-6f);
        quaternion_interpolate(&out, q, neg, t);
        EXPECT_TRUE(same_rotation(out, q, 1e-5f)) << t;
    }

    // c = 1 - 1e-8 (rounds to 1 in float): the linear weights.
    const quaternion a{0, 0, 0, 1};
    const quaternion b{0, 1e-4f, 0, 0.999999995f};
    quaternion out;
    quaternion_slerp(&out, a, b, 0.25f);
    EXPECT_FLOAT_EQ(out.y, 0.25f * 1e-4f);
    EXPECT_FLOAT_EQ(out.w, 0.75f + 0.25f * b.w);

    // Halfway between the identity and a turn about y is half the turn; the
    // four-lane form agrees with the scalar one everywhere.
    quaternion turn;
    quaternion_from_axis_angle(&turn, {0, 1, 0}, 2.0f);
    quaternion_slerp(&out, a, turn, 0.5f);
    EXPECT_NEAR(out.y, std::sin(0.5f), 1e-6f);
    EXPECT_NEAR(out.w, std::cos(0.5f), 1e-6f);
    for (int i = 0; i < 300; ++i) {
        const quaternion q0 = random_unit(rnd);
        const quaternion q1 = random_unit(rnd);
        const float t = rnd.uniform(0, 1);
        quaternion s;
        quaternion f;
        quaternion_slerp(&s, q0, q1, t);
        quaternion_interpolate(&f, q0, q1, t);
        EXPECT_TRUE(same_rotation(s, f, 1e-4f)) << i;
        EXPECT_NEAR(f.x * f.x + f.y * f.y + f.z * f.z + f.w * f.w, 1.0f, 2e-4f) << i;
    }
}

}  // namespace
