#include "lib/jolib/util/math/overlap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lib/jolib/util/math/geometry_reference.h"
#include "lib/jolib/util/math/matrix.h"

namespace {

using georef::dframe;
using georef::dvec3;
using georef::to_d;
using georef::to_f;

// Inputs within this distance of a shape's boundary are left out of the
// boolean comparisons: float and double may honestly disagree there.
constexpr double k_overlap_boundary = 1e-3;

#define EXPECT_AGREES(got, margin, name)                                 \
    do {                                                                 \
        if (std::fabs(margin) > k_overlap_boundary) {                    \
            EXPECT_EQ((got), (margin) >= 0.0) << name << " case " << it; \
        }                                                                \
    } while (0)

matrix33 turn_y(float a)
{
    matrix33 m;
    matrix_make_rotation_y(&m, a);
    return m;
}

TEST(overlap, BoxesTouchingOnAFaceOverlapAndAGapSeparates)
{
    EXPECT_TRUE(bbox_overlap({0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {2, 1, 1}));
    EXPECT_FALSE(bbox_overlap({0, 0, 0}, {1, 1, 1}, {1.001f, 0, 0}, {2, 1, 1}));
    EXPECT_FALSE(bbox_overlap({0, 0, 0}, {1, 1, 1}, {0, 0, -2}, {1, 1, -0.001f}));
}

TEST(overlap, TurnedBoxReachesAlongItsDiagonal)
{
    // Half extents 0.5, the second box turned 45 degrees about y: together
    // they reach 0.5 + 0.7071 along x.
    const vector3 half{0.5f, 0.5f, 0.5f};
    const matrix33 turned = turn_y(k_pi / 4);
    EXPECT_TRUE(obb_obb_intersect(half, {0, 0, 0}, matrix33_identity, half, {1.2f, 0, 0}, turned));
    EXPECT_FALSE(obb_obb_intersect(half, {0, 0, 0}, matrix33_identity, half, {1.3f, 0, 0}, turned));
    EXPECT_TRUE(obb_obb_intersect_m44(half, georef::to_m44(matrix33_identity, {0, 0, 0}), half,
                                      georef::to_m44(turned, {1.2f, 0, 0})));
    EXPECT_FALSE(obb_obb_intersect_m44(half, georef::to_m44(matrix33_identity, {0, 0, 0}), half,
                                       georef::to_m44(turned, {1.3f, 0, 0})));
}

TEST(overlap, BoxesAwayFromTheirFrameOriginAreTestedWhereTheyAre)
{
    // Both frames at the origin; box b lies at 10..12 on every axis, far from
    // box a at 0..1. Centring the boxes on their origins would make them meet.
    const aligned_bbox a = georef::to_aligned({0, 0, 0}, {1, 1, 1});
    const aligned_bbox b = georef::to_aligned({10, 10, 10}, {12, 12, 12});
    const matrix44 identity = georef::to_m44(matrix33_identity, {0, 0, 0});
    EXPECT_FALSE(obb_aabb_overlap(a, identity, b));
    EXPECT_FALSE(aligned_bbox_test_transformed(a, identity, identity, b));
    // Moved back by b's frame, it meets a.
    EXPECT_TRUE(aligned_bbox_test_transformed(a, identity, georef::to_m44(matrix33_identity, {-10.5f, -10, -10}), b));
}

TEST(containment, ConeAcceptsWhatItsHalfAngleCovers)
{
    const vector3 apex{1, 2, 3};
    const vector3 axis{0, 0, 1};
    struct row {
        vector3 offset;
        float cos_half;
        bool inside;
    };
    const row rows[] = {
        {{0, 0, 0}, 0.9f, true},                                    // the apex itself
        {{0, 0, 5}, 0.9f, true},                                    // on the axis
        {{5, 0, 0.1f}, 0.9f, false},                                // far off the axis
        {{5, 0, 0.0f}, 0.0f, true},                                 // half space: the plane through the apex
        {{5, 3, 0.01f}, 0.0f, true},                                // half space: just in front
        {{5, 3, -0.01f}, 0.0f, false}, {{0, 0, -5}, -1.0f, true},   // whole space: the backward axis
        {{0, 0, 0}, -1.0f, true},                                   // whole space: the apex
        {{3, -4, -1}, -1.0f, true},    {{0, 0, -5}, -0.5f, false},  // wider than a half space: not the opposite cone
        {{0, 0, 0}, -0.5f, true},      {{5, 0, -1}, -0.5f, true},
    };
    for (const row& r : rows) {
        EXPECT_EQ(point_in_cone(apex + r.offset, apex, axis, r.cos_half), r.inside)
            << r.offset.x << " " << r.offset.y << " " << r.offset.z << " c " << r.cos_half;
    }
}

TEST(containment, BoxInsideSphereNeedsEveryCornerStrictlyInside)
{
    EXPECT_TRUE(bbox_inside_sphere({0, 0, 0}, 2.0f, {-1, -1, -1}, {1, 1, 1}));
    // Corner (2, 0, 0) lies exactly on the sphere of radius 2.
    EXPECT_FALSE(bbox_inside_sphere({0, 0, 0}, 2.0f, {0, 0, 0}, {2, 0, 0}));
    EXPECT_FALSE(bbox_inside_sphere({0, 0, 0}, 2.0f, {1, 1, 1}, {-1.5f, -1, -1}));  // (-1.5, 1, 1) is outside
    EXPECT_TRUE(bbox_inside_sphere({0, 0, 0}, 2.0f, {1, 1, 1}, {-1.2f, -1, -1}));
}

TEST(overlap, ShellMeetsBoxesBetweenItsRadii)
{
    const aligned_bbox box = georef::to_aligned({1, -1, -1}, {3, 1, 1});
    const __m128 c = _mm_setzero_ps();
    EXPECT_TRUE(bbox_sphere_shell_overlap(c, 2.0f, 2.5f, box));
    EXPECT_FALSE(bbox_sphere_shell_overlap(c, 0.2f, 0.9f, box));  // shell inside the box's near face
    EXPECT_FALSE(bbox_sphere_shell_overlap(c, 3.4f, 5.0f, box));  // farthest corner at sqrt(11) = 3.32
    EXPECT_TRUE(bbox_sphere_shell_overlap(c, 3.3f, 5.0f, box));
}

TEST(outcode, BitsNameTheFacesBeyond)
{
    const vector3 lo{-1, -1, -1}, hi{1, 1, 1};
    EXPECT_EQ(bbox_outcode(lo, hi, {0, 0, 0}), 0u);
    EXPECT_EQ(bbox_outcode(lo, hi, {1, -1, 1}), 0u);  // boundary is inside
    EXPECT_EQ(bbox_outcode(lo, hi, {2, 0, 0}), 0x01u);
    EXPECT_EQ(bbox_outcode(lo, hi, {-2, 0, 0}), 0x02u);
    EXPECT_EQ(bbox_outcode(lo, hi, {0, 2, 0}), 0x04u);
    EXPECT_EQ(bbox_outcode(lo, hi, {0, -2, 0}), 0x08u);
    EXPECT_EQ(bbox_outcode(lo, hi, {0, 0, -2}), 0x10u);
    EXPECT_EQ(bbox_outcode(lo, hi, {0, 0, 2}), 0x20u);
    EXPECT_EQ(bbox_outcode(lo, hi, {2, -2, 2}), 0x29u);
}

TEST(silhouette, OutlinesRunTheSameWayRoundFromEveryViewpoint)
{
    const aligned_bbox box = georef::to_aligned({-1, -2, -3}, {1, 2, 3});
    vector3 v[6];
    EXPECT_EQ(bbox_silhouette(box, v, {0, 0, 0}), 0);
    ASSERT_EQ(bbox_silhouette(box, v, {5, 0, 0}), 4);
    const vector3 max_x_face[4] = {{1, 2, -3}, {1, 2, 3}, {1, -2, 3}, {1, -2, -3}};  // corners 0, 4, 5, 1
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i], max_x_face[i]) << i;
    }
    // From each of the 26 outside regions: 4 corners seen face-on, 6
    // otherwise, all of them box corners, and the box's centre on the same
    // side of every outline edge (the orientation the cone test relies on).
    const float pos[3][3] = {{0, -5, 5}, {0, -7, 7}, {0, -9, 9}};
    for (int code = 1; code < 27; ++code) {
        const int dx = code / 9, dy = (code / 3) % 3, dz = code % 3;
        const vector3 eye{pos[0][dx], pos[1][dy], pos[2][dz]};
        const int n = bbox_silhouette(box, v, eye);
        const int faces_seen = (dx != 0) + (dy != 0) + (dz != 0);
        EXPECT_EQ(n, faces_seen == 1 ? 4 : 6) << code;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(std::fabs(v[i].x), 1.0f);
            EXPECT_EQ(std::fabs(v[i].y), 2.0f);
            EXPECT_EQ(std::fabs(v[i].z), 3.0f);
            const vector3 prev = v[(i + n - 1) % n] - eye;
            const vector3 cur = v[i] - eye;
            EXPECT_GT(vector3_dot(vector3_cross(cur, prev), -eye), 0.0f) << "code " << code << " edge " << i;
        }
    }
}

TEST(overlap, ConeWithApexInTheBoxMeetsItWhateverTheAxis)
{
    const aligned_bbox box = georef::to_aligned({-1, -1, -1}, {1, 1, 1});
    const vector3 axes[] = {{1, 0, 0}, {0, -1, 0}, {0.6f, 0, 0.8f}};
    for (const vector3& axis : axes) {
        EXPECT_TRUE(bbox_cone_overlap(box, {0.5f, 0.5f, 0.5f}, axis, 0.999f));
    }
    // From outside: aimed at the box, past it, and away from it.
    EXPECT_TRUE(bbox_cone_overlap(box, {0, 0, -10}, {0, 0, 1}, 0.999f));
    EXPECT_FALSE(bbox_cone_overlap(box, {0, 3, -10}, {0, 0, 1}, 0.999f));
    EXPECT_FALSE(bbox_cone_overlap(box, {0, 0, -10}, {0, 0, -1}, 0.5f));
    // Axis misses, but the cone is wide enough to reach the box's edge.
    EXPECT_TRUE(bbox_cone_overlap(box, {0, 3, -10}, {0, 0, 1}, 0.97f));
}

// Point containment against double precision on seeded random input.
TEST(containment_family, AgreesWithDoubleReference)
{
    georef::rng g(99);
    for (int it = 0; it < 3000; ++it) {
        const vector3 p = to_f(g.point(6));
        const dvec3 pd = to_d(p);
        dvec3 lo, hi;
        georef::random_box(g, 5, 0.01, &lo, &hi);
        const vector3 lof = to_f(lo), hif = to_f(hi);
        lo = to_d(lof);
        hi = to_d(hif);
        double box_margin = georef::k_inf;
        for (int i = 0; i < 3; ++i) {
            box_margin = std::min({box_margin, pd[i] - lo[i], hi[i] - pd[i]});
        }
        EXPECT_AGREES(bbox_contains_point(p, lof, hif), box_margin, "bbox_contains_point");
        aligned_bbox ab = georef::to_aligned(lo, hi);
        ab.min.w = 5.0f;  // lane 3 takes no part
        EXPECT_AGREES(aligned_bbox_contains_point(georef::to_lanes(pd, -7.0f), ab), box_margin,
                      "aligned_bbox_contains_point");

        // The same box in a random frame.
        const matrix33 m = to_f(g.rotation());
        const dframe md = to_d(m);
        const vector3 pos = to_f(g.point(3));
        const dvec3 local = georef::to_local(md, pd - to_d(pos));
        double obox_margin = georef::k_inf;
        for (int i = 0; i < 3; ++i) {
            obox_margin = std::min({obox_margin, local[i] - lo[i], hi[i] - local[i]});
        }
        EXPECT_AGREES(oriented_bbox_contains_point(p, pos, m, lof, hif), obox_margin, "oriented_bbox_contains_point");
        EXPECT_AGREES(matrix44_box_contains_point(georef::to_lanes(pd, 1.0f), georef::to_m44(m, pos), ab), obox_margin,
                      "matrix44_box_contains_point");

        const vector3 c = to_f(g.point(4));
        const float r = float(g.uniform(0.1, 6));
        EXPECT_AGREES(point_within_radius(c, r, p), r - georef::len(pd - to_d(c)), "point_within_radius");

        // Cylinders: an upright one in a frame, and one along a random axis.
        const float height = float(g.uniform(0.1, 8));
        const double radial = std::sqrt(local.x * local.x + local.z * local.z);
        EXPECT_AGREES(oriented_cylinder_contains_point(p, pos, m, height, r),
                      std::min(height / 2.0 - std::fabs(local.y), r - radial), "oriented_cylinder_contains_point");
        const vector3 axis = m.fvec;
        const dvec3 v = pd - to_d(c);
        const double h = georef::dot(v, to_d(axis));
        EXPECT_AGREES(cylinder_contains_point(c, axis, height, r, p),
                      std::min({h, height - h, r - georef::len(v - to_d(axis) * h)}), "cylinder_contains_point");

        // Cones of every width, as angles: inside when the angle from the
        // axis is at most the half angle.
        const float cos_half = float(g.uniform(-1, 1));
        const double angle = std::acos(std::clamp(georef::dot(georef::unit(v), to_d(axis)), -1.0, 1.0));
        const double cone_margin = georef::len(v) * (std::acos(double(cos_half)) - angle);
        EXPECT_AGREES(point_in_cone(p, c, axis, cos_half), cone_margin, "point_in_cone");

        // Box in sphere: the farthest corner strictly inside.
        const double far = std::sqrt(georef::point_box_far_squared(to_d(c), lo, hi));
        if (std::fabs(r - far) > k_overlap_boundary) {
            EXPECT_EQ(bbox_inside_sphere(c, r, lof, hif), far < r) << it;
            EXPECT_EQ(bbox_inside_sphere(c, r, hif, lof), far < r) << it;
        }
    }
}

// Shape overlap against double precision on seeded random input.
TEST(overlap_family, AgreesWithDoubleReference)
{
    georef::rng g(4242);
    for (int it = 0; it < 2000; ++it) {
        dvec3 alo, ahi, blo, bhi;
        georef::random_box(g, 4, 0.05, &alo, &ahi);
        georef::random_box(g, 4, 0.05, &blo, &bhi);
        const aligned_bbox a = georef::to_aligned(alo, ahi), b = georef::to_aligned(blo, bhi);
        alo = to_d(to_f(alo));
        ahi = to_d(to_f(ahi));
        blo = to_d(to_f(blo));
        bhi = to_d(to_f(bhi));
        double gap = -georef::k_inf;
        for (int i = 0; i < 3; ++i) {
            gap = std::max({gap, blo[i] - ahi[i], alo[i] - bhi[i]});
        }
        EXPECT_AGREES(bbox_overlap(to_f(alo), to_f(ahi), to_f(blo), to_f(bhi)), -gap, "bbox_overlap");

        const dvec3 c = to_d(to_f(g.point(7)));
        const float r = float(g.uniform(0.1, 5));
        const float r_in = float(g.uniform(0.0, 8));
        const double near = std::sqrt(georef::point_box_distance_squared(c, alo, ahi));
        const double far = std::sqrt(georef::point_box_far_squared(c, alo, ahi));
        EXPECT_AGREES(bbox_sphere_overlap(georef::to_lanes(c), r, a), r - near, "bbox_sphere_overlap");
        const double near_xz =
            std::sqrt(georef::point_box_distance_squared({c.x, 0, c.z}, {alo.x, 0, alo.z}, {ahi.x, 0, ahi.z}));
        EXPECT_AGREES(bbox_circle_overlap_xz(georef::to_lanes(c), r, a), r - near_xz, "bbox_circle_overlap_xz");
        const float r_out = r_in + r;
        EXPECT_AGREES(bbox_sphere_shell_overlap(georef::to_lanes(c), r_in, r_out, a),
                      std::min(r_out - near, far - r_in), "bbox_sphere_shell_overlap");

        // Oriented boxes.
        const matrix33 ma = to_f(g.rotation()), mb = to_f(g.rotation());
        const vector3 ha = to_f(g.point(1.5) * 1.0), hb = to_f(g.point(1.5));
        const vector3 half_a{std::fabs(ha.x) + 0.05f, std::fabs(ha.y) + 0.05f, std::fabs(ha.z) + 0.05f};
        const vector3 half_b{std::fabs(hb.x) + 0.05f, std::fabs(hb.y) + 0.05f, std::fabs(hb.z) + 0.05f};
        const vector3 ca = to_f(g.point(2)), cb = to_f(g.point(2));
        const double sep = georef::obb_separation(to_d(ca), to_d(ma), to_d(half_a), to_d(cb), to_d(mb), to_d(half_b));
        EXPECT_AGREES(obb_obb_intersect(half_a, ca, ma, half_b, cb, mb), -sep, "obb_obb_intersect");
        const matrix44 pa = georef::to_m44(ma, ca), pb = georef::to_m44(mb, cb);
        EXPECT_AGREES(obb_obb_intersect_m44(half_a, pa, half_b, pb), -sep, "obb_obb_intersect_m44");

        // Aligned boxes placed by frames: a's box in a's frame, b's in b's.
        const dvec3 a_centre = (alo + ahi) * 0.5, b_centre = (blo + bhi) * 0.5;
        const dvec3 wa = to_d(ca) + georef::to_world(to_d(ma), a_centre);
        const dvec3 wb = to_d(cb) + georef::to_world(to_d(mb), b_centre);
        const double sep_boxes =
            georef::obb_separation(wa, to_d(ma), (ahi - alo) * 0.5, wb, to_d(mb), (bhi - blo) * 0.5);
        EXPECT_AGREES(aligned_bbox_test_transformed(a, pa, pb, b), -sep_boxes, "aligned_bbox_test_transformed");
        // The same pair with b given relative to a's frame.
        const dframe rel_rot{{georef::to_local(to_d(ma), to_d(mb.rvec)), georef::to_local(to_d(ma), to_d(mb.uvec)),
                              georef::to_local(to_d(ma), to_d(mb.fvec))}};
        const dvec3 rel_pos = georef::to_local(to_d(ma), to_d(cb) - to_d(ca));
        const matrix44 rel = georef::to_m44(to_f(rel_rot), to_f(rel_pos));
        EXPECT_AGREES(obb_aabb_overlap(a, rel, b), -sep_boxes, "obb_aabb_overlap");

        // Cones narrower than a half space against segments and boxes.
        const vector3 apex = to_f(g.point(7));
        const vector3 axis = to_f(g.direction());
        const float cos_half = float(g.uniform(0.2, 0.95));
        const vector3 s0 = to_f(g.point(7)), s1 = to_f(g.point(7));
        EXPECT_AGREES(segment_cone_intersect(s0, s1, apex, axis, cos_half),
                      georef::segment_cone_margin(to_d(s0), to_d(s1), to_d(apex), to_d(axis), cos_half),
                      "segment_cone_intersect");
        if (it % 4 == 0) {  // the reference is a costly nested search
            EXPECT_AGREES(bbox_cone_overlap(a, apex, axis, cos_half),
                          georef::box_cone_margin(alo, ahi, to_d(apex), to_d(axis), cos_half), "bbox_cone_overlap");
        }
    }
}

}  // namespace
