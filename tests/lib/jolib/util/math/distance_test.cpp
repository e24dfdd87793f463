#include "lib/jolib/util/math/distance.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lib/jolib/util/math/geometry_reference.h"

namespace {

using georef::dvec3;
using georef::to_d;
using georef::to_f;

vector3 rounded(georef::rng& g, double extent)
{
    return to_f(g.point(extent));
}

TEST(point_segment, DegenerateSegmentsAreTheirFirstPoint)
{
    const vector3 p{3.0f, 4.0f, 0.0f};
    const vector3 a{0.0f, 0.0f, 0.0f};
    const vector3 a_near{0.0f, 5e-6f, 0.0f};  // squared length 2.5e-11, below the threshold

    vector3 c{9, 9, 9};
    EXPECT_FLOAT_EQ(point_segment_closest(p, a, a, &c), 25.0f);
    EXPECT_EQ(c, a);
    EXPECT_FLOAT_EQ(point_segment_closest(p, a, a_near, &c), 25.0f);
    EXPECT_EQ(c, a);

    float t = -1.0f;
    EXPECT_FLOAT_EQ(point_segment_param(&t, p, a, a), 25.0f);
    EXPECT_EQ(t, 0.5f);
    EXPECT_FLOAT_EQ(point_segment_param_xz(&t, {3, 7, 4}, a, {0, 9, 0}), 25.0f);  // vertical: a point in x-z
    EXPECT_EQ(t, 0.5f);

    __m128 out;
    __m128 closest;
    point_segment_distance_squared_simd(&out, georef::to_lanes(to_d(p)), georef::to_lanes({1, 1, 1}),
                                        georef::to_lanes({1, 1 + 5e-6, 1}), &closest);
    EXPECT_NEAR(georef::lane0(out), 4 + 9 + 1, 1e-4);
    EXPECT_EQ(to_f(to_d(closest)), (vector3{1, 1, 1}));

    EXPECT_EQ(segment_closest_point(&c, p, a, a), 0.0f);
    EXPECT_EQ(c, a);
    __m128 ts;
    segment_closest_point_simd(&ts, &closest, georef::to_lanes(to_d(p)), georef::to_lanes({2, 2, 2}),
                               georef::to_lanes({2, 2, 2}));
    EXPECT_EQ(georef::lane0(ts), 0.0f);
    EXPECT_EQ(to_f(to_d(closest)), (vector3{2, 2, 2}));
}

TEST(point_segment, ZeroLength2dSegmentGivesParameterZeroNotNan)
{
    float t = 7.0f;
    EXPECT_FLOAT_EQ(point_segment_param_2d(&t, {3, 4}, {0, 0}, {0, 0}), 25.0f);
    EXPECT_EQ(t, 0.0f);
    vector2 c{9, 9};
    EXPECT_FLOAT_EQ(point_segment_closest_2d(&c, {3, 4}, {1, 1}, {1, 1}), 13.0f);
    EXPECT_EQ(c.x, 1.0f);
    EXPECT_EQ(c.y, 1.0f);
    segment_closest_point_2d(&c, {3, 4}, {2, 2}, {2, 2});
    EXPECT_EQ(c.x, 2.0f);
    EXPECT_EQ(c.y, 2.0f);
}

TEST(line_side_2d, SignTellsTheSideAndScalesWithDistance)
{
    // Line from (0, 0) to (10, 0): left of the direction is +y.
    EXPECT_FLOAT_EQ(line_side_2d(0, 0, 10, 0, 5, 5), 50.0f);
    EXPECT_FLOAT_EQ(line_side_2d(0, 0, 10, 0, 5, -2), -20.0f);
    EXPECT_FLOAT_EQ(line_side_2d(0, 0, 10, 0, 30, 0), 0.0f);
    // Reversing the line flips the sign; a diagonal line agrees with the
    // orientation test of the same three points.
    EXPECT_FLOAT_EQ(line_side_2d(10, 0, 0, 0, 5, 5), -50.0f);
    EXPECT_FLOAT_EQ(line_side_2d(1, 2, 4, 7, 3, 1), orient_2d({3, 1}, {1, 2}, {4, 7}));
}

TEST(point_segment, XzVariantsIgnoreHeightButInterpolateIt)
{
    vector3 c;
    // The segment climbs from y 0 to 10; the point's height plays no part.
    EXPECT_FLOAT_EQ(point_segment_closest_xz({5, 100, 3}, {0, 0, 0}, {10, 10, 0}, &c), 9.0f);
    EXPECT_FLOAT_EQ(c.x, 5.0f);
    EXPECT_FLOAT_EQ(c.y, 5.0f);
    EXPECT_FLOAT_EQ(c.z, 0.0f);
    float t = 0;
    EXPECT_FLOAT_EQ(point_segment_param_xz(&t, {-4, 50, 3}, {0, 0, 0}, {10, 10, 0}), 25.0f);
    EXPECT_EQ(t, 0.0f);
}

TEST(segment_segment, ParallelAndDegenerateCases)
{
    struct row {
        vector3 a0, a1, b0, b1;
        float dist2;
    };
    const row rows[] = {
        {{0, 0, 0}, {4, 0, 0}, {1, 2, 0}, {3, 2, 0}, 4.0f},    // parallel, overlapping spans
        {{0, 0, 0}, {4, 0, 0}, {6, 1, 0}, {9, 1, 0}, 5.0f},    // parallel, apart along x
        {{0, 0, 0}, {0, 0, 0}, {-1, 3, 0}, {1, 3, 0}, 9.0f},   // first is a point
        {{-1, 0, 0}, {1, 0, 0}, {0, 0, 5}, {0, 0, 5}, 25.0f},  // second is a point
        {{0, 0, 0}, {0, 0, 0}, {3, 4, 0}, {3, 4, 0}, 25.0f},   // both points
        {{-1, 0, 0}, {1, 0, 0}, {0, -1, 2}, {0, 1, 2}, 4.0f},  // crossing, one above the other
    };
    for (const row& r : rows) {
        float s = -1, t = -1;
        vector3 c1, c2;
        segment_segment_closest(&s, &t, &c1, &c2, r.a0, r.a1, r.b0, r.b1);
        EXPECT_NEAR(vector3_length_squared(c1 - c2), r.dist2, 1e-5f);
        EXPECT_GE(s, 0.0f);
        EXPECT_LE(s, 1.0f);
        EXPECT_GE(t, 0.0f);
        EXPECT_LE(t, 1.0f);
        EXPECT_NEAR(vector3_length_squared(r.a0 + (r.a1 - r.a0) * s - c1), 0.0f, 1e-10f);
        EXPECT_NEAR(vector3_length_squared(r.b0 + (r.b1 - r.b0) * t - c2), 0.0f, 1e-10f);
    }
}

// Every closest-point query against the double-precision answer on seeded
// random input.
TEST(distance_family, AgreesWithDoubleReference)
{
    georef::rng g(1234);
    for (int it = 0; it < 3000; ++it) {
        const vector3 p = rounded(g, 10), a = rounded(g, 10);
        // A mix of ordinary, short and very short segments.
        const double scale = it % 10 == 0 ? 1e-3 : (it % 10 == 1 ? 0.05 : 10.0);
        const vector3 b = to_f(to_d(a) + g.point(scale));
        const dvec3 pd = to_d(p), ad = to_d(a), bd = to_d(b);
        const double ref = georef::point_segment_distance_squared(pd, ad, bd);
        const double tol = 1e-4 * (1.0 + ref);
        SCOPED_TRACE(it);

        vector3 c;
        EXPECT_NEAR(point_segment_closest(p, a, b, &c), ref, tol);
        EXPECT_NEAR(georef::point_segment_distance_squared(to_d(c), ad, bd), 0.0, 1e-6 * (1 + ref));
        float t = -1;
        EXPECT_NEAR(point_segment_param(&t, p, a, b), ref, tol);
        EXPECT_NEAR(georef::len(ad + (bd - ad) * t - pd), std::sqrt(ref), 1e-3);

        __m128 d4, c4;
        point_segment_distance_squared_simd(&d4, georef::to_lanes(pd, 1), georef::to_lanes(ad, 1),
                                            georef::to_lanes(bd, 1), &c4);
        EXPECT_NEAR(georef::lane0(d4), ref, 1e-4 * (1.0 + ref) + 1e-4);
        EXPECT_NEAR(georef::point_segment_distance_squared(to_d(c4), ad, bd), 0.0, 1e-4);

        const double seg_len = georef::len(bd - ad);
        EXPECT_NEAR(segment_closest_point(&c, p, a, b), georef::len(to_d(c) - ad), 1e-4 * (1 + seg_len));
        EXPECT_NEAR(vector3_length_squared(c - p), ref, tol + 1e-4);
        __m128 t4;
        segment_closest_point_simd(&t4, &c4, georef::to_lanes(pd), georef::to_lanes(ad), georef::to_lanes(bd));
        EXPECT_NEAR(georef::dot(to_d(c4) - pd, to_d(c4) - pd), ref, tol + 1e-4);
        EXPECT_GE(georef::lane0(t4), 0.0f);
        EXPECT_LE(georef::lane0(t4), seg_len * (1 + 1e-6) + 1e-6);

        // x-z and 2D: the same problem with y dropped.
        const dvec3 pf{pd.x, 0, pd.z}, af{ad.x, 0, ad.z}, bf{bd.x, 0, bd.z};
        const double ref_xz = georef::point_segment_distance_squared(pf, af, bf);
        EXPECT_NEAR(point_segment_closest_xz(p, a, b, &c), ref_xz, 1e-4 * (1 + ref_xz));
        EXPECT_NEAR(point_segment_param_xz(&t, p, a, b), ref_xz, 1e-4 * (1 + ref_xz));
        vector2 c2;
        EXPECT_NEAR(point_segment_closest_2d(&c2, {p.x, p.z}, {a.x, a.z}, {b.x, b.z}), ref_xz, 1e-4 * (1 + ref_xz));
        EXPECT_NEAR(georef::point_segment_distance_squared({c2.x, 0, c2.y}, af, bf), 0.0, 1e-6 * (1 + ref_xz));

        // The infinite line: never farther than the segment.
        if (seg_len > 0.01) {
            const dvec3 u = georef::unit(bd - ad);
            const dvec3 foot = ad + u * georef::dot(pd - ad, u);
            const double ref_line = georef::dot(pd - foot, pd - foot);
            EXPECT_NEAR(point_line_closest(p, a, b, &c), ref_line, 1e-4 * (1 + ref_line));
            EXPECT_NEAR(georef::len(to_d(c) - foot), 0.0, 1e-3);
        }

        // Rays: the closest point of the half line from a along unit(b - a).
        if (seg_len > 0.01) {
            const dvec3 u = georef::unit(bd - ad);
            const double tr = std::max(0.0, georef::dot(pd - ad, u));
            __m128 cr;
            ray_closest_point_simd(&t4, georef::to_lanes(pd), georef::to_lanes(ad), georef::to_lanes(u), &cr);
            EXPECT_NEAR(georef::lane0(t4), tr, 1e-4 * (1 + tr));
            EXPECT_NEAR(georef::len(to_d(cr) - (ad + u * tr)), 0.0, 1e-4 * (1 + tr));
        }

        // Two segments: the distance between the returned points is the least.
        const vector3 e0 = rounded(g, 10);
        const vector3 e1 = to_f(to_d(e0) + g.point(it % 7 == 0 ? 0.001 : 10.0));
        float s;
        vector3 k1, k2;
        segment_segment_closest(&s, &t, &k1, &k2, a, b, e0, e1);
        const double ref_ss = georef::segment_segment_distance_squared(ad, bd, to_d(e0), to_d(e1));
        // A segment below 1e-2 long counts as its first point, which may sit
        // up to that far from the true closest point.
        const double slack = (seg_len < 0.01 || georef::len(to_d(e1) - to_d(e0)) < 0.01) ? 0.02 : 0.0;
        EXPECT_NEAR(std::sqrt(georef::dot(to_d(k1) - to_d(k2), to_d(k1) - to_d(k2))), std::sqrt(ref_ss), 1e-3 + slack);
    }
}

TEST(orient_2d, SignAgreesWithDoubleReference)
{
    EXPECT_GT(orient_2d({0, 1}, {0, 0}, {1, 0}), 0.0f);  // p left of q -> r: positive
    EXPECT_EQ(orient_2d({2, 0}, {0, 0}, {1, 0}), 0.0f);
    georef::rng g(77);
    for (int it = 0; it < 2000; ++it) {
        const vector2 p{float(g.uniform(-10, 10)), float(g.uniform(-10, 10))};
        const vector2 q{float(g.uniform(-10, 10)), float(g.uniform(-10, 10))};
        const vector2 r{float(g.uniform(-10, 10)), float(g.uniform(-10, 10))};
        const double ref = (double(p.y) - q.y) * (double(r.x) - q.x) - (double(p.x) - q.x) * (double(r.y) - q.y);
        if (std::fabs(ref) < 1e-3) {
            continue;
        }
        EXPECT_EQ(orient_2d(p, q, r) > 0.0f, ref > 0.0) << it;
    }
}

}  // namespace
