#include "lib/jolib/util/math/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/math/vector.h"
#include "math_test_util.h"

namespace {

using math_test::near3;
using math_test::near33;

matrix33 random_frame(math_test::random_source& rnd)
{
    quaternion q{rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1), rnd.uniform(-1, 1)};
    quaternion_normalize(&q);
    matrix33 m;
    quaternion_to_matrix(q, &m);
    return m;
}

matrix33 to_packed(const aligned_matrix33& a)
{
    matrix33 m;
    matrix_to_packed33(&m, a);
    return m;
}

aligned_matrix33 to_aligned(const matrix33& m)
{
    aligned_matrix33 a;
    matrix_from_packed33(&a, m);
    return a;
}

TEST(frame_convention, HeadingPitchAndRowRelations)
{
    // Heading h faces (sin h, 0, cos h) with rvec (cos h, 0, -sin h); the rows
    // of every built frame satisfy r = u x f, u = f x r, f = r x u.
    for (const float h : {0.0f, 0.3f, k_half_pi, 2.5f, -1.2f}) {
        matrix33 m;
        matrix_set_from_fvec(&m, {std::sin(h), 0, std::cos(h)});
        EXPECT_TRUE(near3(m.rvec, {std::cos(h), 0, -std::sin(h)}, 1e-6f)) << h;
        EXPECT_TRUE(near3(m.uvec, {0, 1, 0}, 1e-6f)) << h;
        EXPECT_NEAR(matrix_get_heading(m), h, 1e-6f);
        matrix33 y;
        matrix_make_rotation_y(&y, h);
        EXPECT_TRUE(near33(m, y, 1e-6f)) << h;
    }
    const vector3 dirs[] = {{1, -2, 3}, {0, 1, 0}, {0, -4, 0}, {-0.3f, 0.1f, -5}};
    for (const vector3& d : dirs) {
        matrix33 m;
        matrix_set_from_fvec(&m, d);
        EXPECT_TRUE(near3(m.rvec, vector3_cross(m.uvec, m.fvec), 1e-6f));
        EXPECT_TRUE(near3(m.uvec, vector3_cross(m.fvec, m.rvec), 1e-6f));
        EXPECT_TRUE(near3(m.fvec, vector3_cross(m.rvec, m.uvec), 1e-6f));
        EXPECT_GE(m.uvec.y, 0.0f);
    }
    // Positive pitch looks down.
    matrix33 m;
    matrix_set_from_fvec(&m, {0, -1, 1});
    float pitch = 0;
    matrix_get_pitch(m, &pitch);
    EXPECT_NEAR(pitch, k_pi / 4, 1e-6f);
    __m128 simd_pitch;
    matrix_get_pitch_simd(to_aligned(m), &simd_pitch);
    EXPECT_NEAR(math_test::lane0(simd_pitch), k_pi / 4, 1e-6f);
}

TEST(heading, VerticalFramesReadHeadingFromRvec)
{
    matrix33 id = matrix33_identity;
    EXPECT_EQ(matrix_get_heading(id), 0.0f);
    for (const float h : {0.0f, 0.7f, -2.0f, 3.0f}) {
        matrix33 down;
        down.fvec = {0, -1, 0};
        down.rvec = {std::cos(h), 0, -std::sin(h)};
        down.uvec = vector3_cross(down.fvec, down.rvec);
        EXPECT_NEAR(matrix_get_heading(down), h, 1e-6f);
        matrix43 m43{down, {1, 2, 3}};
        float out = 0;
        matrix43_get_heading(m43, &out);
        EXPECT_NEAR(out, h, 1e-6f);
        __m128 simd;
        matrix_get_heading_simd(to_aligned(down), &simd);
        EXPECT_NEAR(math_test::lane0(simd), h, 1e-6f);
        float pitch = 0, bank = 0, heading = 0;
        matrix_to_euler_angles(down, &pitch, &bank, &heading);
        EXPECT_NEAR(pitch, k_half_pi, 1e-6f);
        EXPECT_EQ(bank, 0.0f);
        EXPECT_NEAR(heading, h, 1e-6f);
    }
}

TEST(euler, AxisRotationsAndRoundTrips)
{
    for (const float a : {-1.5f, -0.5f, 0.0f, 0.4f, 1.5f}) {
        matrix33 m;
        matrix_make_rotation_x(&m, a);
        float pitch = 9, bank = 9, heading = 9;
        matrix_to_euler_angles(m, &pitch, &bank, &heading);
        EXPECT_NEAR(pitch, a, 1e-6f);
        EXPECT_NEAR(bank, 0.0f, 1e-6f);
        EXPECT_NEAR(heading, 0.0f, 1e-6f);
        matrix_make_rotation_y(&m, a * 2);
        matrix_to_euler_angles(m, &pitch, &bank, &heading);
        EXPECT_NEAR(pitch, 0.0f, 1e-6f);
        EXPECT_NEAR(heading, a * 2, 1e-6f);
    }
    // Frame built from pitch, bank and heading reads back the same angles.
    struct Angles {
        float pitch, bank, heading;
    };
    const Angles cases[] = {{0.3f, -0.2f, 1.0f}, {-1.0f, 2.5f, -3.0f}, {1.2f, 0.0f, 0.5f}, {0, 0, 0}};
    for (const Angles& c : cases) {
        aligned_matrix33 built;
        matrix_from_angles_sincos(&built, _mm_set_ps(0, std::sin(c.heading), std::sin(c.bank), std::sin(c.pitch)),
                                  _mm_set_ps(1, std::cos(c.heading), std::cos(c.bank), std::cos(c.pitch)));
        float pitch = 0, bank = 0, heading = 0;
        const matrix33 m = to_packed(built);
        matrix_to_euler_angles(m, &pitch, &bank, &heading);
        EXPECT_NEAR(pitch, c.pitch, 1e-5f);
        EXPECT_NEAR(bank, c.bank, 1e-5f);
        EXPECT_NEAR(heading, c.heading, 1e-5f);
        EXPECT_NEAR(matrix_get_heading(m), c.heading, 1e-5f);
    }
}

TEST(frame_builder, HintsAndFallbacks)
{
    matrix33 expected;
    matrix_set_from_fvec(&expected, {1, 2, 3});
    matrix33 m;
    matrix_from_fvec_uvec(&m, {1, 2, 3}, {-2, -4, -6});  // parallel up
    EXPECT_TRUE(near33(m, expected, 0));
    matrix_from_fvec_uvec(&m, {1, 2, 3}, {0, 0, 0});
    EXPECT_TRUE(near33(m, expected, 0));
    matrix_from_fvec_rvec(&m, {1, 2, 3}, {2, 4, 6});
    EXPECT_TRUE(near33(m, expected, 0));

    matrix_from_fvec_uvec(&m, {0, 1, 0}, {0, 1, 0});
    EXPECT_TRUE(near33(m, {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, 0));

    // A rolled up hint is honoured: uvec leans toward it.
    matrix_from_fvec_uvec(&m, {0, 0, 2}, {1, 1, 0});
    const float s = 0.70710678f;
    EXPECT_TRUE(near33(m, {{s, -s, 0}, {s, s, 0}, {0, 0, 1}}, 1e-6f));
    matrix_from_fvec_rvec(&m, {0, 0, 2}, {s, -s, 0});
    EXPECT_TRUE(near33(m, {{s, -s, 0}, {s, s, 0}, {0, 0, 1}}, 1e-6f));

    // Four-lane twins agree with the scalar builders.
    math_test::random_source rnd(11);
    for (int i = 0; i < 200; ++i) {
        const vector3 f = rnd.vec(5);
        const vector3 up = rnd.vec(5);
        matrix_set_from_fvec(&expected, f);
        aligned_matrix33 a;
        matrix_from_forward(&a, vector3_load4(f));
        EXPECT_TRUE(near33(to_packed(a), expected, 1e-5f)) << i;
        matrix_from_fvec_uvec(&expected, f, up);
        matrix_from_fvec_uvec_simd(&a, vector3_load4(f), vector3_load4(up));
        EXPECT_TRUE(near33(to_packed(a), expected, 1e-5f)) << i;
        const vector3 unit = f * (1.0f / vector3_length(f));
        matrix_set_from_fvec(&expected, unit);
        matrix_from_forward_flat(&m, unit);
        EXPECT_TRUE(near33(m, expected, 1e-6f)) << i;
    }
    aligned_matrix33 a;
    matrix_from_fvec_uvec_simd(&a, vector3_load4({0, 2, 0}), vector3_load4({0, 1, 0}));
    EXPECT_TRUE(near33(to_packed(a), {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, 1e-6f));
    matrix_from_forward(&a, vector3_load4({0, -3, 0}));
    EXPECT_TRUE(near33(to_packed(a), {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, 1e-6f));
}

TEST(orthonormalize, ScalarAndFourLaneAgreeAndNormalise)
{
    math_test::random_source rnd(3);
    for (int i = 0; i < 500; ++i) {
        // A frame scaled and skewed the way accumulated turns drift.
        matrix33 m = random_frame(rnd);
        m.rvec = m.rvec * rnd.uniform(0.5f, 2) + rnd.vec(0.2f);
        m.uvec = m.uvec * rnd.uniform(0.5f, 2) + rnd.vec(0.2f);
        m.fvec = m.fvec * rnd.uniform(0.5f, 2) + rnd.vec(0.2f);
        matrix33 scalar = m;
        matrix_orthonormalize(&scalar);
        aligned_matrix33 simd = to_aligned(m);
        matrix_orthonormalize_simd(&simd);
        EXPECT_TRUE(near33(scalar, to_packed(simd), 1e-5f)) << i;
        for (const vector3& row : {scalar.rvec, scalar.uvec, scalar.fvec}) {
            EXPECT_NEAR(vector3_length(row), 1.0f, 1e-6f) << i;
        }
        EXPECT_NEAR(vector3_dot(scalar.rvec, scalar.uvec), 0.0f, 1e-6f);
        EXPECT_TRUE(near3(scalar.fvec, m.fvec * (1.0f / vector3_length(m.fvec)), 1e-6f));
        matrix33 copy;
        matrix_orthonormal_copy(m, &copy);
        EXPECT_TRUE(near33(copy, scalar, 0));
    }
    // Missing rows take the documented substitutes.
    matrix33 m{{0, 0, 0}, {0, 0, 0}, {0, 0, 3}};
    matrix_orthonormalize(&m);
    EXPECT_TRUE(near33(m, matrix33_identity, 1e-6f));
    m = {{0, 0, 0}, {0, 0, 0}, {0, -2, 0}};
    matrix_orthonormalize(&m);
    EXPECT_TRUE(near33(m, {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}, 1e-6f));
    m = {{2, 0, 0}, {0, 0, 0}, {0, 0, 1}};
    matrix_orthonormalize(&m);
    EXPECT_TRUE(near33(m, matrix33_identity, 1e-6f));
}

TEST(inverse, CofactorsAndSingularInput)
{
    const matrix33 m{{2, 0, 1}, {1, 3, 0}, {0, -1, 4}};
    matrix33 inv;
    matrix_inverse(&inv, m);
    matrix33 product;
    matrix33_multiply(m, &product, inv);
    EXPECT_TRUE(near33(product, matrix33_identity, 1e-6f));

    matrix33 zero_row{{1, 2, 3}, {0, 0, 0}, {4, 5, 6}};
    const matrix33 before = zero_row;
    matrix_invert_in_place(&zero_row);
    EXPECT_TRUE(near33(zero_row, before, 0));
    EXPECT_TRUE(matrix_is_degenerate(before));
    EXPECT_TRUE(matrix_is_degenerate({{1, 0, 2}, {3, 0, 4}, {5, 0, 6}}));
    EXPECT_FALSE(matrix_is_degenerate(m));
    EXPECT_TRUE(matrix_is_finite(m));
    EXPECT_FALSE(matrix_is_finite({{1, 0, 0}, {0, 1, 0}, {0, 0, std::numeric_limits<float>::quiet_NaN()}}));

    math_test::random_source rnd(5);
    const matrix33 frame = random_frame(rnd);
    matrix33 t;
    matrix_transpose(&t, frame);
    matrix_inverse(&inv, frame);
    EXPECT_TRUE(near33(inv, t, 1e-5f));

    const matrix43 m43{frame, {4, -2, 7}};
    matrix43 back;
    matrix43_invert_orthonormal(m43, &back);
    vector3 p{1, 2, 3};
    vector3_transform_to_world(&p, m43.pos, m43.orient);
    vector3_transform_to_world(&p, back.pos, back.orient);
    EXPECT_TRUE(near3(p, {1, 2, 3}, 1e-5f));
}

TEST(matrix44, InvertAgainstADoubleReference)
{
    math_test::random_source rnd(17);
    for (int n = 0; n < 200; ++n) {
        matrix44 m;
        alignas(16) float e[4][4];
        for (auto& row : e) {
            for (float& x : row) {
                x = rnd.uniform(-3, 3);
            }
        }
        if (n % 2 == 0) {  // half of them rigid, the engine's common case
            const matrix33 f = random_frame(rnd);
            matrix44_from_orient_pos(&m, f, rnd.vec(100));
            for (int i = 0; i < 4; ++i) {
                _mm_store_ps(e[i], m.row[i]);
            }
        }
        for (int i = 0; i < 4; ++i) {
            m.row[i] = _mm_load_ps(e[i]);
        }
        matrix44 inv = m;
        matrix44_invert(&inv);
        matrix44 product;
        matrix44_multiply(m, &product, inv);
        alignas(16) float p[4][4];
        for (int i = 0; i < 4; ++i) {
            _mm_store_ps(p[i], product.row[i]);
        }
        // Residual measured against the size of the inverse, so badly
        // conditioned random matrices do not need a looser bound.
        double inv_norm = 0;
        alignas(16) float ie[4][4];
        for (int i = 0; i < 4; ++i) {
            _mm_store_ps(ie[i], inv.row[i]);
            for (int j = 0; j < 4; ++j) {
                inv_norm = std::max(inv_norm, std::fabs(static_cast<double>(ie[i][j])));
            }
        }
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                EXPECT_NEAR(p[i][j], i == j ? 1.0 : 0.0, 1e-5 * std::max(1.0, inv_norm * 100)) << n;
            }
        }
    }
}

TEST(axis_angle, WorkedValuesAndRoundTrip)
{
    vector3 axis;
    float angle = -1;
    matrix_to_axis_angle(matrix33_identity, &axis, &angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_TRUE(near3(axis, {1, 0, 0}, 0));

    matrix33 half;
    matrix_make_rotation_y(&half, k_pi);
    matrix_to_axis_angle(half, &axis, &angle);
    EXPECT_FLOAT_EQ(angle, k_pi);
    EXPECT_TRUE(near3(axis, {0, 1, 0}, 1e-6f));

    math_test::random_source rnd(23);
    for (int i = 0; i < 200; ++i) {
        const vector3 a = rnd.unit();
        const float turn = rnd.uniform(0.01f, 3.1f);
        // Build the frame by turning each world axis about a.
        matrix33 m;
        vector3_rotate_about_axis(&m.rvec, {1, 0, 0}, turn, vector3_zero, a);
        vector3_rotate_about_axis(&m.uvec, {0, 1, 0}, turn, vector3_zero, a);
        vector3_rotate_about_axis(&m.fvec, {0, 0, 1}, turn, vector3_zero, a);
        matrix_to_axis_angle(m, &axis, &angle);
        EXPECT_NEAR(angle, turn, 2e-3f) << i;
        EXPECT_TRUE(near3(axis, a, 5e-3f)) << i;
    }
}

TEST(rotate_frame, TurnsAboutOwnAndWorldAxes)
{
    matrix33 m = matrix33_identity;
    matrix_rotate_about_axis_scaled(&m, {0, 2, 0}, k_pi / 4);
    matrix33 quarter;
    matrix_make_rotation_y(&quarter, k_half_pi);
    EXPECT_TRUE(near33(m, quarter, 1e-6f));

    matrix33 still = quarter;
    matrix_rotate_about_axis_scaled(&still, {0, 5e-8f, 0}, 100.0f);
    EXPECT_TRUE(near33(still, quarter, 0));

    // Turning a frame about its own rvec is a change of pitch; about uvec a
    // change of heading; about fvec a change of bank.
    m = matrix33_identity;
    matrix_rotate_about_rvec(&m, 0.3f);
    float pitch = 0, bank = 0, heading = 0;
    matrix_to_euler_angles(m, &pitch, &bank, &heading);
    EXPECT_NEAR(pitch, 0.3f, 1e-6f);
    m = matrix33_identity;
    matrix_rotate_about_uvec(&m, 0.4f);
    EXPECT_NEAR(matrix_get_heading(m), 0.4f, 1e-6f);
    m = matrix33_identity;
    matrix_rotate_about_fvec(&m, 0.5f);
    matrix_to_euler_angles(m, &pitch, &bank, &heading);
    EXPECT_NEAR(std::fabs(bank), 0.5f, 1e-6f);

    math_test::random_source rnd(29);
    for (int i = 0; i < 100; ++i) {
        const matrix33 f = random_frame(rnd);
        const float a = rnd.uniform(-3, 3);
        aligned_matrix33 simd = to_aligned(f);
        matrix_rotate_y(&simd, a);
        matrix33 expected;
        matrix33 ry;
        matrix_make_rotation_y(&ry, a);
        matrix33_multiply(f, &expected, ry);
        EXPECT_TRUE(near33(to_packed(simd), expected, 1e-5f)) << i;
        aligned_matrix33 product;
        matrix_multiply(to_aligned(f), &product, to_aligned(ry));
        EXPECT_TRUE(near33(to_packed(product), expected, 1e-6f)) << i;

        // The scaled turn agrees with turning every row about the axis.
        const vector3 axis = rnd.vec(3);
        const float dt = rnd.uniform(0, 0.5f);
        matrix33 turned = f;
        matrix_rotate_about_axis_scaled(&turned, axis, dt);
        const float theta = dt * vector3_length(axis);
        vector3 r;
        vector3_rotate_about_axis(&r, f.rvec, theta, vector3_zero, axis);
        EXPECT_TRUE(near3(turned.rvec, r, 1e-5f)) << i;
    }
}

}  // namespace

// Composed frames move a point as the two frames applied in turn (a first),
// also when the result overwrites an operand; the 4x4 form of a quaternion
// and position moves points as the quaternion's own frame does.
TEST(matrix43, MultiplyAppliesTheFirstFrameFirst)
{
    math_test::random_source rnd(29);
    for (int n = 0; n < 50; ++n) {
        const matrix43 a{random_frame(rnd), rnd.vec(100)};
        const matrix43 b{random_frame(rnd), rnd.vec(100)};
        const vector3 p = rnd.vec(50);
        vector3 want = p;
        vector3_transform_to_world(&want, a.pos, a.orient);
        vector3_transform_to_world(&want, b.pos, b.orient);

        matrix43 ab;
        matrix43_multiply(a, &ab, b);
        vector3 got = p;
        vector3_transform_to_world(&got, ab.pos, ab.orient);
        EXPECT_TRUE(math_test::near3(got, want, 1e-3f)) << n;

        matrix43 in_place = b;
        matrix43_multiply(a, &in_place, in_place);
        EXPECT_TRUE(math_test::near33(in_place.orient, ab.orient, 1e-6f)) << n;
        EXPECT_TRUE(math_test::near3(in_place.pos, ab.pos, 1e-4f)) << n;
    }

    quaternion q;
    quaternion_from_axis_angle(&q, rnd.unit(), 1.1f);
    const vector3 pos{3.0f, -4.0f, 5.0f};
    matrix44 m;
    matrix44_from_quat_pos(&m, q, pos);
    matrix43 frame;
    quaternion_to_matrix43(q, &frame);
    frame.pos = pos;
    alignas(16) float rows[4][4];
    for (int i = 0; i < 4; ++i) {
        _mm_store_ps(rows[i], m.row[i]);
    }
    const vector3 p{0.25f, -7.0f, 2.0f};
    vector3 want = p;
    vector3_transform_to_world(&want, frame.pos, frame.orient);
    const vector3 got{p.x * rows[0][0] + p.y * rows[1][0] + p.z * rows[2][0] + rows[3][0],
                      p.x * rows[0][1] + p.y * rows[1][1] + p.z * rows[2][1] + rows[3][1],
                      p.x * rows[0][2] + p.y * rows[1][2] + p.z * rows[2][2] + rows[3][2]};
    EXPECT_TRUE(math_test::near3(got, want, 1e-5f));
    EXPECT_EQ(rows[0][3], 0.0f);
    EXPECT_EQ(rows[2][3], 0.0f);
    EXPECT_EQ(rows[3][3], 1.0f);
}
