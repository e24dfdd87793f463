#include "lib/jolib/util/math/spline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

::testing::AssertionResult spline_near(const vector3& a, const vector3& b, float tol = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

vector3 point_at(const bezier_spline& s, float x)
{
    vector3 p;
    spline_get_point(s, &p, x);
    return p;
}

// A curved three-point spline (two segments) that leaves the x-z plane.
struct curved_fixture {
    vector3 p[3] = {{0, 0, 0}, {4, 1, 2}, {8, -1, 0}};
    vector3 h_in[3] = {{0, 0, 0}, {3, 2, 0}, {7, 0, 3}};
    vector3 h_out[3] = {{1, 2, 3}, {5, 0, 4}, {0, 0, 0}};
    bezier_spline s;
    curved_fixture() { bezier_spline_init(&s, 3, p, h_in, h_out); }
};

// A straight segment from (0,0,0) to (3,6,9) with handles at the thirds.
struct straight_fixture {
    vector3 p[2] = {{0, 0, 0}, {3, 6, 9}};
    vector3 h_in[2] = {{0, 0, 0}, {2, 4, 6}};
    vector3 h_out[2] = {{1, 2, 3}, {0, 0, 0}};
    bezier_spline s;
    straight_fixture() { bezier_spline_init(&s, 2, p, h_in, h_out); }
};

TEST(spline, OnePointGivesZeroEverywhere)
{
    vector3 p{5, 5, 5};
    bezier_spline s;
    bezier_spline_init(&s, 1, &p, &p, &p);
    vector3 out{9, 9, 9};
    for (const float x : {-1.0f, 0.0f, 0.5f, 3.0f}) {
        spline_get_point(s, &out, x);
        EXPECT_EQ(out, vector3_zero);
        spline_get_tangent(s, &out, x);
        EXPECT_EQ(out, vector3_zero);
        spline_get_second_derivative(s, &out, x);
        EXPECT_EQ(out, vector3_zero);
    }
    EXPECT_EQ(spline_closest_param(s, {1, 2, 3}), 0.0f);
    EXPECT_EQ(spline_closest_param_xz(s, {1, 2, 3}), 0.0f);
}

TEST(spline, PointsAtAndBeyondTheEnds)
{
    curved_fixture f;
    struct row {
        float x;
        vector3 expect;
    };
    const row rows[] = {{0.0f, f.p[0]},  {1.0f, f.p[1]},  {2.0f, f.p[2]}, {7.0f, f.p[2]},
                        {-3.0f, f.p[0]}, {1e30f, f.p[2]}, {NAN, f.p[0]}};
    for (const row& r : rows) {
        EXPECT_EQ(point_at(f.s, r.x), r.expect) << r.x;
    }
}

TEST(spline, StraightSegmentWithHandlesAtThirds)
{
    straight_fixture f;
    EXPECT_TRUE(spline_near(point_at(f.s, 0.5f), {1.5f, 3, 4.5f}));
    for (const float x : {-1.0f, 0.0f, 0.3f, 0.75f, 1.0f, 2.0f}) {
        vector3 t;
        spline_get_tangent(f.s, &t, x);
        EXPECT_TRUE(spline_near(t, {3, 6, 9}, 1e-4f)) << x;
        spline_get_second_derivative(f.s, &t, x);
        EXPECT_TRUE(spline_near(t, {0, 0, 0}, 1e-4f)) << x;
    }
    const float len = std::sqrt(9.0f + 36.0f + 81.0f);
    for (const int steps : {1, 2, 7, 50}) {
        EXPECT_NEAR(spline_length(f.s, steps, 0, 1), len, 1e-4f) << steps;
    }
    EXPECT_EQ(spline_length(f.s, 0, 0, 1), 0.0f);
    EXPECT_NEAR(spline_length(f.s, 4, 0.75f, 0.25f), len / 2, 1e-4f);  // a reversed range
}

TEST(spline, DerivativesMatchDifferencesOfPoints)
{
    curved_fixture f;
    const float h = 1e-3f;
    for (const float x : {0.1f, 0.5f, 0.9f, 1.2f, 1.7f}) {
        vector3 t, t2;
        spline_get_tangent(f.s, &t, x);
        spline_get_second_derivative(f.s, &t2, x);
        const vector3 before = point_at(f.s, x - h), after = point_at(f.s, x + h);
        EXPECT_TRUE(spline_near(t, (after - before) * (0.5f / h), 2e-3f)) << x;
        // The central second difference is exact on a cubic; a wide step
        // keeps float rounding small.
        const float h2 = 0.05f;
        const vector3 b2 = point_at(f.s, x - h2), at = point_at(f.s, x), a2 = point_at(f.s, x + h2);
        EXPECT_TRUE(spline_near(t2, (a2 - at * 2.0f + b2) * (1.0f / (h2 * h2)), 1e-2f)) << x;
    }
    // The end rules: the handles' directions, and the end curvatures.
    vector3 t;
    spline_get_tangent(f.s, &t, 0);
    EXPECT_TRUE(spline_near(t, (f.h_out[0] - f.p[0]) * 3.0f));
    spline_get_tangent(f.s, &t, 2);
    EXPECT_TRUE(spline_near(t, (f.p[2] - f.h_in[2]) * 3.0f));
    spline_get_second_derivative(f.s, &t, -0.5f);
    EXPECT_TRUE(spline_near(t, (f.p[0] - f.h_out[0] * 2.0f + f.h_in[1]) * 6.0f));
    spline_get_second_derivative(f.s, &t, 2);
    EXPECT_TRUE(spline_near(t, (f.h_out[1] - f.h_in[2] * 2.0f + f.p[2]) * 6.0f));
}

TEST(spline, ClosestParameterOfPointsOnTheCurve)
{
    curved_fixture f;
    for (const float x : {0.0f, 0.2f, 0.45f, 0.8f, 1.0f, 1.3f, 1.6f, 2.0f}) {
        const vector3 p = point_at(f.s, x);
        EXPECT_NEAR(spline_closest_param(f.s, p), x, 2e-3f) << x;
        // In x-z the height of the query point plays no part.
        EXPECT_NEAR(spline_closest_param_xz(f.s, {p.x, p.y + 50, p.z}), x, 2e-3f) << x;
    }
}

TEST(spline, LengthOfAQuarterCircle)
{
    // Radius 10: handles of factor * radius along the end tangents.
    const float k = bezier_arc_handle_factor(k_half_pi);
    EXPECT_NEAR(k, 0.5523f, 1e-4f);
    EXPECT_EQ(bezier_arc_handle_factor(0), 0.0f);
    vector3 p[2] = {{10, 0, 0}, {0, 0, 10}};
    vector3 h_in[2] = {{0, 0, 0}, {10 * k, 0, 10}};
    vector3 h_out[2] = {{10, 0, 10 * k}, {0, 0, 0}};
    bezier_spline s;
    bezier_spline_init(&s, 2, p, h_in, h_out);
    EXPECT_NEAR(spline_length(s, 200, 0, 1), 10 * k_half_pi, 5e-3f);
    EXPECT_NEAR(vector3_length(point_at(s, 0.5f)), 10.0f, 5e-3f);
}

TEST(spline, SplitHalvesTraceTheOriginal)
{
    curved_fixture f;
    vector3 p[2] = {f.p[0], f.p[1]};
    vector3 h_in[2] = {f.h_in[0], f.h_in[1]};
    vector3 h_out[2] = {f.h_out[0], f.h_out[1]};
    bezier_spline curve;
    bezier_spline_init(&curve, 2, p, h_in, h_out);
    for (const float t : {0.5f, 0.3f}) {
        vector3 lp[2], li[2], lo[2], rp[2], ri[2], ro[2];
        bezier_spline left, right;
        bezier_spline_init(&left, 2, lp, li, lo);
        bezier_spline_init(&right, 2, rp, ri, ro);
        bezier_split(curve, t, &left, &right);
        EXPECT_EQ(lp[1], rp[0]);
        EXPECT_TRUE(spline_near(lp[1], point_at(curve, t), 1e-4f));
        for (const float x : {0.0f, 0.25f, 0.6f, 1.0f}) {
            EXPECT_TRUE(spline_near(point_at(left, x), point_at(curve, x * t), 1e-4f)) << t << " " << x;
            EXPECT_TRUE(spline_near(point_at(right, x), point_at(curve, t + x * (1 - t)), 1e-4f)) << t << " " << x;
        }
        bezier_split(curve, t, nullptr, &right);  // either half may be left out
    }
    // Straight curve: halves meet at the midpoint.
    straight_fixture s;
    vector3 lp[2], li[2], lo[2];
    bezier_spline left;
    bezier_spline_init(&left, 2, lp, li, lo);
    bezier_split(s.s, 0.5f, &left, nullptr);
    EXPECT_TRUE(spline_near(lp[1], {1.5f, 3, 4.5f}));
    // Only a single segment is split.
    lp[1] = {9, 9, 9};
    curved_fixture three;
    bezier_split(three.s, 0.5f, &left, nullptr);
    EXPECT_EQ(lp[1], (vector3{9, 9, 9}));
}

TEST(cardinal_spline, TensionShapesTheCurveThroughItsPoints)
{
    vector3 q[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    cardinal_spline s;
    cardinal_spline_init(&s);
    EXPECT_EQ(s.tension, 1.0f);
    cardinal_spline_set_points(&s, 4, q);
    vector3 out;
    // Default tension: zero tangents at the points, so the middle of an even
    // spacing is still the midpoint but the pace is eased.
    cardinal_spline_get_point(s, &out, 1.5f);
    EXPECT_TRUE(spline_near(out, {1.5f, 0, 0}));
    cardinal_spline_get_point(s, &out, 1.25f);
    EXPECT_TRUE(spline_near(out, {1.15625f, 0, 0}));
    cardinal_spline_set_tension(&s, 0.0f);
    cardinal_spline_get_point(s, &out, 1.5f);
    EXPECT_TRUE(spline_near(out, {1.5f, 0, 0}));
    cardinal_spline_get_point(s, &out, 1.25f);  // Catmull-Rom keeps even spacing even
    EXPECT_TRUE(spline_near(out, {1.25f, 0, 0}));
    cardinal_spline_get_point(s, &out, 0.2f);
    EXPECT_EQ(out, q[1]);
    cardinal_spline_get_point(s, &out, 2.0f);
    EXPECT_EQ(out, q[2]);
    cardinal_spline_get_point(s, &out, 9.0f);
    EXPECT_EQ(out, q[2]);
    cardinal_spline_set_points(&s, 3, q);
    cardinal_spline_get_point(s, &out, 1.5f);
    EXPECT_EQ(out, vector3_zero);
}

}  // namespace
