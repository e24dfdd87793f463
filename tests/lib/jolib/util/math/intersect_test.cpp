#include "lib/jolib/util/math/intersect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "lib/jolib/util/math/geometry_reference.h"
#include "lib/jolib/util/math/matrix.h"

namespace {

using georef::dframe;
using georef::dvec3;
using georef::interval;
using georef::to_d;
using georef::to_f;

constexpr double k_boundary = 1e-3;

::testing::AssertionResult near(const vector3& a, const vector3& b, float tol = 1e-5f)
{
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                         << ", " << b.z << ")";
}

::testing::AssertionResult near(dvec3 a, dvec3 b, double tol)
{
    return near(to_f(a), to_f(b), float(tol));
}

// ---- worked cases ----

TEST(plane_intersect, OutputsFollowTheirRules)
{
    const plane ground{{0, 1, 0}, -2};  // y = 2
    vector3 out{9, 9, 9};
    EXPECT_TRUE(line_plane_intersect(&out, {{1, 5, 1}, {0, 1, 0}}, ground));  // behind the origin: still a line hit
    EXPECT_TRUE(near(out, {1, 2, 1}));
    out = {9, 9, 9};
    EXPECT_FALSE(ray_plane_intersect(&out, {{1, 5, 1}, {0, 1, 0}}, ground));
    EXPECT_TRUE(near(out, {1, 2, 1}));  // written though behind
    out = {9, 9, 9};
    EXPECT_FALSE(ray_plane_intersect(&out, {{1, 5, 1}, {1, 0, 0}}, ground));  // parallel
    EXPECT_EQ(out, (vector3{9, 9, 9}));

    ray_hit hit{{9, 9, 9}, 9};
    EXPECT_FALSE(segment_plane_intersect(&hit, {0, 5, 0}, {1, 0, 0}, ground));  // parallel: nothing written
    EXPECT_EQ(hit.t, 9.0f);
    EXPECT_FALSE(segment_plane_intersect(&hit, {0, 5, 0}, {0, 1, 0}, ground));  // t = -3: t only
    EXPECT_FLOAT_EQ(hit.t, -3.0f);
    EXPECT_EQ(hit.point, (vector3{9, 9, 9}));
    EXPECT_TRUE(segment_plane_intersect(&hit, {0, 5, 0}, {0, -4, 0}, ground));
    EXPECT_FLOAT_EQ(hit.t, 0.75f);
    EXPECT_TRUE(near(hit.point, {0, 2, 0}));
    ray_hit4 h4;
    EXPECT_TRUE(segment_plane_intersect_simd(&h4, _mm_set_ps(1, 0, 5, 0), _mm_set_ps(0, 0, -4, 0), ground));
    EXPECT_FLOAT_EQ(georef::lane0(h4.t), 0.75f);
    EXPECT_TRUE(near(to_f(to_d(h4.point)), {0, 2, 0}));
}

TEST(box_intersect, WorkedCases)
{
    const vector3 lo{0, 0, 0}, hi{1, 1, 1};
    vector3 out;
    EXPECT_FALSE(bbox_ray_entry(&out, lo, hi, {-1, 0.5f, 0.5f}, {-1, 0, 0}));  // aimed away
    EXPECT_TRUE(bbox_ray_entry(&out, lo, hi, {0.5f, 0.5f, 0.5f}, {1, 0, 0}));  // inside: the origin
    EXPECT_EQ(out, (vector3{0.5f, 0.5f, 0.5f}));
    // At an edge, the x and y planes give the same T.
    EXPECT_TRUE(bbox_ray_entry(&out, lo, hi, {-1, -1, 0.5f}, {0.5f, 0.5f, 0}));
    EXPECT_EQ(out, (vector3{0, 0, 0.5f}));

    // Segment entry: the start when inside, else the far end when that is
    // inside, else the point on the surface.
    EXPECT_TRUE(bbox_segment_entry(&out, lo, hi, {-2, 0.5f, 0.5f}, {0.25f, 0.5f, 0.5f}));
    EXPECT_EQ(out, (vector3{0.25f, 0.5f, 0.5f}));
    EXPECT_TRUE(bbox_segment_entry(&out, lo, hi, {0.5f, 0.5f, 0.5f}, {5, 5, 5}));
    EXPECT_EQ(out, (vector3{0.5f, 0.5f, 0.5f}));
    EXPECT_TRUE(bbox_segment_entry(&out, lo, hi, {0.5f, 3, 0.5f}, {0.5f, -3, 0.5f}));
    EXPECT_EQ(out, (vector3{0.5f, 1, 0.5f}));
    EXPECT_FALSE(bbox_segment_entry(&out, lo, hi, {2, 0.5f, 0.5f}, {3, 0.5f, 0.5f}));

    const aligned_bbox box = georef::to_aligned({0, 0, 0}, {1, 1, 1});
    __m128 p4;
    EXPECT_TRUE(aligned_bbox_segment_hit(&p4, box, _mm_set_ps(1, 0.5f, 0.25f, 0.75f), _mm_set_ps(1, 7, 7, 7)));
    EXPECT_EQ(to_f(to_d(p4)), (vector3{0.75f, 0.25f, 0.5f}));

    vector3 ca, cb;
    int inside = -1;
    EXPECT_TRUE(bbox_clip_segment(&ca, &cb, &inside, lo, hi, {-1, 0.5f, 0.25f}, {3, 0.5f, 0.25f}));
    EXPECT_EQ(inside, 0);
    EXPECT_TRUE(near(ca, {0, 0.5f, 0.25f}));
    EXPECT_TRUE(near(cb, {1, 0.5f, 0.25f}));
    EXPECT_TRUE(bbox_clip_segment(&ca, &cb, &inside, lo, hi, {0.5f, 0.5f, 0.5f}, {0.5f, 4, 0.5f}));
    EXPECT_EQ(inside, 1);
    EXPECT_TRUE(near(ca, {0.5f, 0.5f, 0.5f}));
    EXPECT_TRUE(near(cb, {0.5f, 1, 0.5f}));
}

TEST(sphere_intersect, SegmentReportsOnlyWhatItReaches)
{
    const vector3 c{0, 0, 0};
    vector3 out{9, 9, 9};
    EXPECT_TRUE(segment_sphere_intersect(&out, {0.5f, 0, 0}, {5, 0, 0}, c, 1));  // starts inside
    EXPECT_EQ(out, (vector3{0.5f, 0, 0}));
    EXPECT_TRUE(segment_sphere_intersect(&out, {-5, 0, 0}, {5, 0, 0}, c, 1));
    EXPECT_TRUE(near(out, {-1, 0, 0}));
    // The line passes 0.9 from the centre. The segment ends 0.36 short of
    // the sphere, though the sphere's middle lies within r of its end.
    out = {9, 9, 9};
    EXPECT_FALSE(segment_sphere_intersect(&out, {-5, 0.9f, 0}, {-0.8f, 0.9f, 0}, c, 1));
    EXPECT_EQ(out, (vector3{9, 9, 9}));
    // It starts 0.36 past the sphere, moving away.
    EXPECT_FALSE(segment_sphere_intersect(&out, {0.8f, 0.9f, 0}, {5, 0.9f, 0}, c, 1));
    EXPECT_EQ(out, (vector3{9, 9, 9}));
    EXPECT_TRUE(segment_sphere_intersect(&out, {0.4f, 0.9f, 0}, {5, 0.9f, 0}, c, 1));  // starts inside
    EXPECT_EQ(out, (vector3{0.4f, 0.9f, 0}));
    EXPECT_FALSE(segment_sphere_intersect(&out, {-5, 0, 0}, {-1.5f, 0, 0}, c, 1));

    vector3 pts[2];
    EXPECT_EQ(segment_sphere_points(pts, {-2, 1, 0}, {2, 1, 0}, c, 1), 1);  // tangent
    EXPECT_TRUE(near(pts[0], {0, 1, 0}));
    EXPECT_EQ(segment_sphere_points(pts, {-2, 0, 0}, {2, 0, 0}, c, 1), 2);
    EXPECT_EQ(segment_sphere_points(pts, {0, 0, 0}, {2, 0, 0}, c, 1), 1);
    EXPECT_TRUE(near(pts[0], {1, 0, 0}));
    EXPECT_EQ(segment_sphere_points(pts, {-2, 1.5f, 0}, {2, 1.5f, 0}, c, 1), 0);

    ray_hit hit;
    EXPECT_TRUE(ray_sphere_intersect(&hit, {{0.2f, 0, 0}, {0, 1, 0}}, c, 1));
    EXPECT_EQ(hit.t, 0.0f);
    EXPECT_EQ(hit.point, (vector3{0.2f, 0, 0}));
    EXPECT_FALSE(ray_sphere_intersect(&hit, {{0, 0, 3}, {0, 0, 1}}, c, 1));  // sphere behind
}

TEST(cylinder_intersect, OriginInsideAndCapHits)
{
    const vector3 base{0, 0, 0}, axis{0, 1, 0};
    ray_hit hit;
    vector3 n{9, 9, 9};
    EXPECT_TRUE(ray_cylinder_intersect(&hit, {{0.5f, 1, 0}, {1, 0, 0}}, base, axis, 2, 1, &n));
    EXPECT_EQ(hit.t, 0.0f);
    EXPECT_EQ(hit.point, (vector3{0.5f, 1, 0}));
    EXPECT_EQ(n, (vector3{9, 9, 9}));  // no normal for an origin inside

    EXPECT_TRUE(ray_cylinder_intersect(&hit, {{0.2f, -3, 0}, {0, 1, 0}}, base, axis, 2, 1, &n));
    EXPECT_FLOAT_EQ(hit.t, 3.0f);
    EXPECT_TRUE(near(n, {0, -1, 0}));
    EXPECT_TRUE(ray_cylinder_intersect(&hit, {{0.2f, 5, 0}, {0, -1, 0}}, base, axis, 2, 1, &n));
    EXPECT_FLOAT_EQ(hit.t, 3.0f);
    EXPECT_TRUE(near(n, {0, 1, 0}));
    EXPECT_TRUE(ray_cylinder_intersect(&hit, {{-4, 1, 0}, {1, 0, 0}}, base, axis, 2, 1, &n));
    EXPECT_FLOAT_EQ(hit.t, 3.0f);
    EXPECT_TRUE(near(n, {-1, 0, 0}));
    EXPECT_FALSE(ray_cylinder_intersect(&hit, {{-4, 3, 0}, {1, 0, 0}}, base, axis, 2, 1, &n));  // above the top

    ray_hit4 h4;
    const ray4 up{_mm_set_ps(0, 0, -3, 0.2f), _mm_set_ps(0, 0, 1, 0)};
    EXPECT_TRUE(ray_cylinder_entry_simd(&h4, up, _mm_setzero_ps(), _mm_set_ps(0, 0, 1, 0), 2, 1));
    EXPECT_FLOAT_EQ(georef::lane0(h4.t), 3.0f);
}

TEST(capsule_intersect, CrossingsOfTheSideAndTheCaps)
{
    const vector3 b0{0, 0, 0}, b1{0, 4, 0};
    vector3 pts[2];
    // Straight through the middle: both crossings on the side.
    ASSERT_EQ(segment_capsule_points(pts, {-3, 2, 0}, {3, 2, 0}, b0, b1, 1), 2);
    EXPECT_TRUE(near(pts[0].x < pts[1].x ? pts[0] : pts[1], {-1, 2, 0}, 1e-4f));
    EXPECT_TRUE(near(pts[0].x < pts[1].x ? pts[1] : pts[0], {1, 2, 0}, 1e-4f));
    // One end inside: one crossing.
    ASSERT_EQ(segment_capsule_points(pts, {0.5f, 2, 0}, {3, 2, 0}, b0, b1, 1), 1);
    EXPECT_TRUE(near(pts[0], {1, 2, 0}, 1e-4f));
    // Along the axis from below and out of the top: the two end caps.
    ASSERT_EQ(segment_capsule_points(pts, {0, -3, 0}, {0, 8, 0}, b0, b1, 1), 2);
    EXPECT_TRUE(near(pts[0], {0, -1, 0}, 1e-4f));
    EXPECT_TRUE(near(pts[1], {0, 5, 0}, 1e-4f));
    EXPECT_EQ(segment_capsule_points(pts, {0.2f, 1, 0}, {-0.2f, 3, 0}, b0, b1, 1), 0);  // wholly inside
    EXPECT_EQ(segment_capsule_points(pts, {-3, 2, 2}, {3, 2, 2}, b0, b1, 1), 0);        // passes by
    // Stops short of the capsule: the side hit of its ray is not on it.
    EXPECT_EQ(segment_capsule_points(pts, {-3, 2, 0}, {-2, 2, 0}, b0, b1, 1), 0);
}

TEST(segment_2d, CrossingsEndsAndParallels)
{
    vector2 out{9, 9};
    EXPECT_TRUE(segment_segment_intersect_2d({0, 0}, {2, 2}, {0, 2}, {2, 0}, &out));
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 1.0f);
    EXPECT_TRUE(segment_segment_intersect_2d({0, 0}, {1, 0}, {1, 0}, {1, 5}, &out));  // meet at an end point
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FALSE(segment_segment_intersect_2d({0, 0}, {1, 0}, {0, 1}, {1, 1}));  // parallel
    EXPECT_FALSE(segment_segment_intersect_2d({0, 0}, {1, 1}, {3, 0}, {2, 1}));  // lines cross past the ends

    EXPECT_TRUE(segment_line_intersect_2d({0, 0}, {2, 2}, {0, 2}, {-1, 3}, &out));  // the line's extent is free
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 1.0f);
    EXPECT_TRUE(segment_line_intersect_2d({1, -1}, {1, 1}, {0, 0.5f}, {4, 0.5f}, &out));  // vertical segment
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.y, 0.5f);
    EXPECT_TRUE(segment_line_intersect_2d({0, 0}, {4, 2}, {3, -9}, {3, 9}, &out));  // vertical line
    EXPECT_FLOAT_EQ(out.x, 3.0f);
    EXPECT_FLOAT_EQ(out.y, 1.5f);
    EXPECT_FALSE(segment_line_intersect_2d({0, 0}, {1, 1}, {5, 0}, {6, 1}));   // equal slopes
    EXPECT_FALSE(segment_line_intersect_2d({0, 0}, {0, 1}, {5, 0}, {5, 1}));   // both vertical
    EXPECT_FALSE(segment_line_intersect_2d({0, 0}, {1, 1}, {3, -9}, {3, 9}));  // crossing past the end
}

TEST(swept_rect, ContactTimePointAndNormal)
{
    const vector2 half{1, 1};
    float t = -1;
    vector3 point{9, 9, 9}, normal{9, 9, 9};
    // Already overlapping: t = 0, nothing else written.
    EXPECT_TRUE(swept_rect_rect_xz({0, 0, 0}, half, matrix33_identity, {0, 0, 0}, {1.5f, 0, 0}, half, matrix33_identity,
                                   {1, 0, 0}, 1, &t, &point, &normal));
    EXPECT_EQ(t, 0.0f);
    EXPECT_EQ(point, (vector3{9, 9, 9}));
    // b closes on a along -x at 1 per unit time from 10 away: faces meet at 8.
    EXPECT_TRUE(swept_rect_rect_xz({0, 0, 0}, half, matrix33_identity, {0, 0, 0}, {10, 0, 0.5f}, half,
                                   matrix33_identity, {-1, 0, 0}, 20, &t, &point, &normal));
    EXPECT_FLOAT_EQ(t, 8.0f);
    EXPECT_TRUE(near(normal, {1, 0, 0}));  // a's +x face is struck
    EXPECT_FLOAT_EQ(point.x, 1.0f);
    EXPECT_FALSE(swept_rect_rect_xz({0, 0, 0}, half, matrix33_identity, {0, 0, 0}, {10, 0, 0.5f}, half,
                                    matrix33_identity, {-1, 0, 0}, 7.5f, &t, &point, &normal));  // not by the limit
    // a, turned 45 degrees, moving at b: a's corner strikes b's face, whose
    // normal points back at a.
    matrix33 eighth;
    matrix_make_rotation_y(&eighth, k_pi / 4);
    EXPECT_TRUE(swept_rect_rect_xz({0, 0, 0}, half, eighth, {0, 0, 2}, {0, 0, 10}, half, matrix33_identity, {0, 0, 0},
                                   20, &t, &point, &normal));
    EXPECT_NEAR(t, (10 - 1 - std::sqrt(2.0f)) / 2, 1e-5f);
    EXPECT_TRUE(near(normal, {0, 0, -1}));
    EXPECT_TRUE(near(point, {0, 0, 9}, 1e-5f));
}

// ---- agreement with double precision ----

// Rays against planes, boxes, spheres and cylinders. For a convex solid the
// ray's parameters inside it form an interval; the entry is its start (or 0
// when the origin is inside), and a hit needs a part of it at t >= 0.
TEST(ray_family, AgreesWithDoubleReference)
{
    georef::rng g(2024);
    for (int it = 0; it < 3000; ++it) {
        SCOPED_TRACE(it);
        const vector3 o = to_f(g.point(8));
        const vector3 dir = to_f(g.direction());
        const ray r{o, dir};
        const ray4 r4{georef::to_lanes(to_d(o), 1.0f), georef::to_lanes(to_d(dir))};
        const dvec3 od = to_d(o), dd = to_d(dir);
        auto check = [&](bool got, const vector3* p, interval in, double t_scale, const char* name) {
            const double entry = std::max(in.lo, 0.0);
            const double margin = in.empty() ? in.hi - in.lo : in.hi - entry;
            if (std::fabs(margin) <= k_boundary) {
                return;
            }
            EXPECT_EQ(got, margin > 0) << name;
            if (got && margin > 0 && p) {
                EXPECT_TRUE(near(to_d(*p), od + dd * entry, 1e-4 * (t_scale + entry))) << name;
            }
        };

        // Plane.
        const vector3 n = to_f(g.direction());
        const plane pl{n, float(g.uniform(-5, 5))};
        const double nd = georef::dot(to_d(n), dd);
        if (std::fabs(nd) > 1e-3) {
            const double t = -(georef::dot(to_d(n), od) + pl.d) / nd;
            vector3 out;
            EXPECT_TRUE(line_plane_intersect(&out, r, pl));
            EXPECT_TRUE(near(to_d(out), od + dd * t, 1e-4 * (10 + std::fabs(t)) / std::fabs(nd)));
            if (std::fabs(t) > k_boundary) {
                EXPECT_EQ(ray_plane_intersect(&out, r, pl), t >= 0);
            }
        }

        // Box, axis-aligned and in a frame.
        dvec3 lo, hi;
        georef::random_box(g, 5, 0.05, &lo, &hi);
        const vector3 lof = to_f(lo), hif = to_f(hi);
        vector3 out;
        bool got = bbox_ray_entry(&out, lof, hif, o, dir);
        check(got, &out, georef::box_interval(od, dd, to_d(lof), to_d(hif)), 10, "bbox_ray_entry");
        const matrix33 m = to_f(g.rotation());
        const vector3 pos = to_f(g.point(4));
        const vector3 size = to_f(hi - lo);
        const dframe md = to_d(m);
        const dvec3 half = to_d(size) * 0.5;
        got = oriented_box_ray_entry(&out, r, pos, m, size);
        check(got, &out,
              georef::box_interval(georef::to_local(md, od - to_d(pos)), georef::to_local(md, dd), half * -1.0, half),
              10, "oriented_box_ray_entry");

        // Sphere.
        const vector3 c = to_f(g.point(8));
        const float radius = float(g.uniform(0.2, 5));
        const interval sph = georef::sphere_interval(od, dd, to_d(c), radius);
        ray_hit hit;
        got = ray_sphere_intersect(&hit, r, c, radius);
        check(got, &hit.point, sph, 10, "ray_sphere_intersect");
        if (got) {
            EXPECT_NEAR(georef::len(to_d(hit.point) - od), hit.t, 1e-4 * (1 + hit.t));
        }
        ray_hit4 h4;
        got = ray_sphere_entry_simd(&h4, r4, georef::to_lanes(to_d(c)), radius);
        const vector3 p4 = to_f(to_d(h4.point));
        check(got, &p4, sph, 10, "ray_sphere_entry_simd");

        // Capped cylinder.
        const vector3 axis = to_f(g.direction());
        const float length = float(g.uniform(0.2, 6));
        const interval cyl = georef::cylinder_interval(od, dd, to_d(c), to_d(axis), length, radius);
        vector3 normal{0, 0, 0};
        got = ray_cylinder_intersect(&hit, r, c, axis, length, radius, &normal);
        check(got, &hit.point, cyl, 10, "ray_cylinder_intersect");
        // The normal: -axis or +axis on a cap, radial on the side.
        const interval slab =
            georef::slab(georef::dot(od - to_d(c), to_d(axis)), georef::dot(dd, to_d(axis)), 0, length);
        if (got && cyl.lo > k_boundary && cyl.hi - cyl.lo > k_boundary) {
            const dvec3 hp = od + dd * cyl.lo;
            dvec3 ref_n;
            if (std::fabs(slab.lo - cyl.lo) < 1e-9) {
                ref_n = to_d(axis) * (georef::dot(dd, to_d(axis)) > 0 ? -1.0 : 1.0);
            } else {
                const dvec3 q = hp - to_d(c);
                ref_n = georef::unit(q - to_d(axis) * georef::dot(q, to_d(axis)));
            }
            const double corner = std::min(std::fabs(slab.lo - cyl.lo), 1.0);
            if (corner > k_boundary || std::fabs(slab.lo - cyl.lo) < 1e-9) {
                EXPECT_TRUE(near(to_d(normal), ref_n, 2e-3)) << "cylinder normal";
            }
        }
        got = ray_cylinder_entry_simd(&h4, r4, georef::to_lanes(to_d(c), 1.0f), georef::to_lanes(to_d(axis)), length,
                                      radius);
        const vector3 pc4 = to_f(to_d(h4.point));
        check(got, &pc4, cyl, 10, "ray_cylinder_entry_simd");
    }
}

// Segments against planes, boxes, spheres, capsules, 2D segments and lines,
// and pairs of moving rectangles.
TEST(segment_family, AgreesWithDoubleReference)
{
    georef::rng g(777);
    for (int it = 0; it < 3000; ++it) {
        SCOPED_TRACE(it);
        const vector3 a = to_f(g.point(8)), b = to_f(g.point(8));
        const dvec3 ad = to_d(a), bd = to_d(b), ab = bd - ad;
        const double seg_len = georef::len(ab);
        const interval unit_range{0.0, 1.0};

        // Plane: start a, vector b - a.
        const vector3 n = to_f(g.direction());
        const plane pl{n, float(g.uniform(-5, 5))};
        const double nv = georef::dot(to_d(n), ab);
        if (std::fabs(nv) > 1e-2) {
            const double t = -(georef::dot(to_d(n), ad) + pl.d) / nv;
            ray_hit hit{};
            const bool got = segment_plane_intersect(&hit, a, b - a, pl);
            EXPECT_NEAR(hit.t, t, 1e-4 * (1 + std::fabs(t)) * (1 + seg_len / std::fabs(nv)));
            ray_hit4 h4;
            const bool got4 = segment_plane_intersect_simd(&h4, georef::to_lanes(ad, 1), georef::to_lanes(ab), pl);
            if (std::min(std::fabs(t), std::fabs(t - 1)) * seg_len > k_boundary) {
                EXPECT_EQ(got, t >= 0 && t <= 1);
                EXPECT_EQ(got4, t >= 0 && t <= 1);
                if (got) {
                    EXPECT_TRUE(near(to_d(hit.point), ad + ab * t, 1e-3));
                    EXPECT_TRUE(near(to_d(h4.point), ad + ab * t, 1e-3));
                }
            }
        }

        // Boxes: the first point of the segment in the box.
        dvec3 lo, hi;
        georef::random_box(g, 5, 0.05, &lo, &hi);
        const vector3 lof = to_f(lo), hif = to_f(hi);
        lo = to_d(lof);
        hi = to_d(hif);
        auto box_margin = [&](dvec3 p) {
            double m = georef::k_inf;
            for (int i = 0; i < 3; ++i) {
                m = std::min({m, p[i] - lo[i], hi[i] - p[i]});
            }
            return m;
        };
        const double ma = box_margin(ad), mb = box_margin(bd);
        const interval through = georef::intersect(georef::box_interval(ad, ab, lo, hi), unit_range);
        const double chord = (through.hi - through.lo) * seg_len;
        if (std::fabs(ma) > k_boundary && std::fabs(mb) > k_boundary && std::fabs(chord) > k_boundary) {
            vector3 out;
            const bool got = bbox_segment_entry(&out, lof, hif, a, b);
            EXPECT_EQ(got, chord > 0);
            if (got && chord > 0) {
                // The start if inside, else the end if inside, else the entry.
                const dvec3 expect = ma > 0 ? ad : (mb > 0 ? bd : ad + ab * through.lo);
                EXPECT_TRUE(near(to_d(out), expect, 1e-3));
            }
            vector3 out_a, out_b;
            int inside = -1;
            const bool clipped = bbox_clip_segment(&out_a, &out_b, &inside, lof, hif, a, b);
            EXPECT_EQ(clipped, chord > 0);
            EXPECT_EQ(inside, (ma > 0) + (mb > 0));
            if (clipped && chord > 0) {
                EXPECT_TRUE(near(to_d(out_a), ad + ab * through.lo, 1e-3));
                EXPECT_TRUE(near(to_d(out_b), ad + ab * through.hi, 1e-3));
            }
        }
        // The four-lane slab test accepts points up to 0.001 outside.
        if (std::fabs(ma) > 0.01 && std::fabs(mb) > 0.01 && std::fabs(chord) > 0.01) {
            __m128 p4;
            const bool got = aligned_bbox_segment_hit(&p4, georef::to_aligned(lo, hi), georef::to_lanes(ad, 1),
                                                      georef::to_lanes(bd, 1));
            EXPECT_EQ(got, chord > 0);
            if (got && chord > 0) {
                EXPECT_TRUE(near(to_d(p4), ad + ab * through.lo, 1e-3));
            }
        }
        // The same box in a frame.
        {
            const matrix33 m = to_f(g.rotation());
            const vector3 pos = to_f(g.point(3));
            const dframe md = to_d(m);
            const dvec3 half = (hi - lo) * 0.5;
            const dvec3 la = georef::to_local(md, ad - to_d(pos)), lb = georef::to_local(md, bd - to_d(pos));
            double mla = georef::k_inf, mlb = georef::k_inf;
            for (int i = 0; i < 3; ++i) {
                mla = std::min({mla, la[i] + half[i], half[i] - la[i]});
                mlb = std::min({mlb, lb[i] + half[i], half[i] - lb[i]});
            }
            const interval lt = georef::intersect(georef::box_interval(la, lb - la, half * -1.0, half), unit_range);
            const double lchord = (lt.hi - lt.lo) * seg_len;
            if (std::fabs(mla) > k_boundary && std::fabs(mlb) > k_boundary && std::fabs(lchord) > k_boundary) {
                vector3 out;
                const bool got = oriented_box_segment_entry(&out, pos, m, to_f(hi - lo), a, b);
                EXPECT_EQ(got, lchord > 0);
                if (got && lchord > 0) {
                    const dvec3 expect = mla > 0 ? ad : (mlb > 0 ? bd : ad + ab * lt.lo);
                    EXPECT_TRUE(near(to_d(out), expect, 1e-3));
                }
            }
        }

        // Sphere: first point of the segment in it, and the surface crossings.
        const vector3 c = to_f(g.point(8));
        const float radius = float(g.uniform(0.2, 5));
        const interval sph = georef::sphere_interval(ad, ab, to_d(c), radius);
        const interval sph_seg = georef::intersect(sph, unit_range);
        const double sph_chord = sph.empty() ? -1.0 : (sph_seg.hi - sph_seg.lo) * seg_len;
        const double tangent = sph.empty() ? -1.0 : (sph.hi - sph.lo) * seg_len;
        if (std::fabs(sph_chord) > k_boundary && std::fabs(tangent) > k_boundary) {
            vector3 out;
            const bool got = segment_sphere_intersect(&out, a, b, c, radius);
            EXPECT_EQ(got, sph_chord > 0);
            if (got && sph_chord > 0) {
                EXPECT_TRUE(near(to_d(out), ad + ab * std::max(sph.lo, 0.0), 1e-3));
            }
        }
        if (!sph.empty() && tangent > k_boundary && std::fabs(sph.lo) * seg_len > k_boundary &&
            std::fabs(sph.lo - 1) * seg_len > k_boundary && std::fabs(sph.hi) * seg_len > k_boundary &&
            std::fabs(sph.hi - 1) * seg_len > k_boundary) {
            vector3 pts[2];
            const int count = segment_sphere_points(pts, a, b, c, radius);
            int ref_count = 0;
            dvec3 ref_pts[2];
            for (const double s : {sph.lo, sph.hi}) {
                if (s >= 0 && s <= 1) {
                    ref_pts[ref_count++] = ad + ab * s;
                }
            }
            ASSERT_EQ(count, ref_count);
            for (int i = 0; i < count; ++i) {
                const double d0 = georef::len(to_d(pts[i]) - ref_pts[0]);
                const double d1 = ref_count > 1 ? georef::len(to_d(pts[i]) - ref_pts[1]) : d0;
                EXPECT_LT(std::min(d0, d1), 1e-3);
            }
            if (count == 2) {
                EXPECT_GT(georef::len(to_d(pts[0]) - to_d(pts[1])), 1e-3);
            }
        }

        // 2D segments and lines, in the x-y plane of the same points.
        const vector2 a0{a.x, a.y}, a1{b.x, b.y};
        const vector2 b0{float(g.uniform(-8, 8)), float(g.uniform(-8, 8))};
        const vector2 b1{float(g.uniform(-8, 8)), float(g.uniform(-8, 8))};
        const double dax = double(a1.x) - a0.x, day = double(a1.y) - a0.y;
        const double dbx = double(b1.x) - b0.x, dby = double(b1.y) - b0.y;
        const double den = dax * dby - day * dbx;
        if (std::fabs(den) > 1e-2) {
            const double rx = double(b0.x) - a0.x, ry = double(b0.y) - a0.y;
            const double s = (rx * dby - ry * dbx) / den, t = (rx * day - ry * dax) / den;
            const double edge = std::min({std::fabs(s), std::fabs(s - 1), std::fabs(t), std::fabs(t - 1)});
            vector2 out;
            if (edge > 1e-4) {
                const bool got = segment_segment_intersect_2d(a0, a1, b0, b1, &out);
                EXPECT_EQ(got, s >= 0 && s <= 1 && t >= 0 && t <= 1);
                if (got) {
                    EXPECT_NEAR(out.x, a0.x + dax * s, 1e-3);
                    EXPECT_NEAR(out.y, a0.y + day * s, 1e-3);
                }
            }
            // The line through b0, b1 has no extent; slopes need x spans.
            if (std::min(std::fabs(s), std::fabs(s - 1)) > 1e-4 && std::fabs(dax) > 1e-2 && std::fabs(dbx) > 1e-2) {
                const bool got = segment_line_intersect_2d(a0, a1, b0, b1, &out);
                EXPECT_EQ(got, s >= 0 && s <= 1);
                if (got) {
                    const double tol = 1e-3 * (1 + std::fabs(day / dax) + std::fabs(dby / dbx));
                    EXPECT_NEAR(out.x, a0.x + dax * s, tol);
                    EXPECT_NEAR(out.y, a0.y + day * s, tol * 10);
                }
            }
        }
    }
}

// Capsule crossings: along the segment the distance to the capsule's core
// is convex, so the part inside is one interval whose ends are the crossings.
TEST(capsule_family, AgreesWithDoubleReference)
{
    georef::rng g(31337);
    for (int it = 0; it < 2000; ++it) {
        SCOPED_TRACE(it);
        const vector3 a0 = to_f(g.point(5)), a1 = to_f(g.point(5));
        const vector3 b0 = to_f(g.point(3)), b1 = to_f(g.point(3));
        const float r = float(g.uniform(0.3, 2.5));
        const dvec3 ad = to_d(a0), ab = to_d(a1) - ad, bd0 = to_d(b0), bd1 = to_d(b1);
        const double len_a = georef::len(ab);
        if (len_a < 0.1 || georef::len(bd1 - bd0) < 0.1) {
            continue;
        }
        auto excess = [&](double s) {
            return std::sqrt(georef::point_segment_distance_squared(ad + ab * s, bd0, bd1)) - r;
        };
        // The minimum of the convex excess, then each crossing by bisection.
        const double lo_min = -georef::golden_max([&](double s) { return -excess(s); }, 0.0, 1.0, 80);
        if (std::fabs(lo_min) < k_boundary || std::fabs(excess(0)) < k_boundary || std::fabs(excess(1)) < k_boundary) {
            continue;
        }
        double s_min = 0.0;
        {
            double best = georef::k_inf;
            for (int k = 0; k <= 1000; ++k) {
                const double s = k / 1000.0;
                if (excess(s) < best) {
                    best = excess(s);
                    s_min = s;
                }
            }
        }
        auto bisect = [&](double in, double out) {
            for (int k = 0; k < 80; ++k) {
                const double mid = 0.5 * (in + out);
                (excess(mid) <= 0 ? in : out) = mid;
            }
            return 0.5 * (in + out);
        };
        dvec3 ref[2];
        int ref_count = 0;
        if (lo_min < 0) {
            if (excess(0) > 0) {
                ref[ref_count++] = ad + ab * bisect(s_min, 0.0);
            }
            if (excess(1) > 0) {
                ref[ref_count++] = ad + ab * bisect(s_min, 1.0);
            }
        }
        // Crossings near the seams of the side and the end caps are where the
        // routine's 0.01 rim tolerance decides; leave those out.
        bool near_seam = false;
        const dvec3 axis = georef::unit(bd1 - bd0);
        for (int i = 0; i < ref_count; ++i) {
            const double h = georef::dot(ref[i] - bd0, axis);
            near_seam |= std::fabs(h) < 0.05 || std::fabs(h - georef::len(bd1 - bd0)) < 0.05;
        }
        if (near_seam) {
            continue;
        }
        vector3 pts[2];
        const int count = segment_capsule_points(pts, a0, a1, b0, b1, r);
        ASSERT_EQ(count, ref_count);
        for (int i = 0; i < count; ++i) {
            double best = georef::k_inf;
            for (int j = 0; j < ref_count; ++j) {
                best = std::min(best, georef::len(to_d(pts[i]) - ref[j]));
            }
            EXPECT_LT(best, 2e-3);
        }
    }
}

// Moving rectangles: the separation of two rectangles is convex in time, so
// the first contact is the first zero of a convex function.
TEST(swept_rect_family, AgreesWithDoubleReference)
{
    georef::rng g(555);
    for (int it = 0; it < 2000; ++it) {
        SCOPED_TRACE(it);
        const float ha = float(g.uniform(0, 6.2831853)), hb = float(g.uniform(0, 6.2831853));
        matrix33 ma, mb;
        matrix_make_rotation_y(&ma, ha);
        matrix_make_rotation_y(&mb, hb);
        const vector3 pa{float(g.uniform(-10, 10)), 0, float(g.uniform(-10, 10))};
        const vector3 pb{float(g.uniform(-10, 10)), 0, float(g.uniform(-10, 10))};
        const vector3 va{float(g.uniform(-8, 8)), 0, float(g.uniform(-8, 8))};
        const vector3 vb{float(g.uniform(-8, 8)), 0, float(g.uniform(-8, 8))};
        const vector2 half_a{float(g.uniform(0.2, 3)), float(g.uniform(0.2, 3))};
        const vector2 half_b{float(g.uniform(0.2, 3)), float(g.uniform(0.2, 3))};
        const float limit = float(g.uniform(0.2, 3));
        const georef::drect ra{pa.x, pa.z, ma.rvec.x, ma.rvec.z, ma.fvec.x, ma.fvec.z, half_a.x, half_a.y, va.x, va.z};
        const georef::drect rb{pb.x, pb.z, mb.rvec.x, mb.rvec.z, mb.fvec.x, mb.fvec.z, half_b.x, half_b.y, vb.x, vb.z};
        auto sep = [&](double t) { return georef::rect_separation(ra, rb, t); };
        const double min_sep = -georef::golden_max([&](double t) { return -sep(t); }, 0.0, limit, 80);
        if (std::fabs(min_sep) < k_boundary || std::fabs(sep(0)) < k_boundary || std::fabs(sep(limit)) < k_boundary) {
            continue;
        }
        const bool ref_hit = min_sep < 0;
        double ref_t = 0;
        if (ref_hit && sep(0) > 0) {
            double t_min = 0, best = georef::k_inf;
            for (int k = 0; k <= 2000; ++k) {
                const double t = limit * k / 2000.0;
                if (sep(t) < best) {
                    best = sep(t);
                    t_min = t;
                }
            }
            double in = t_min, out = 0;
            for (int k = 0; k < 80; ++k) {
                const double mid = 0.5 * (in + out);
                (sep(mid) <= 0 ? in : out) = mid;
            }
            ref_t = 0.5 * (in + out);
        }
        float t = -1;
        vector3 point{}, normal{};
        const bool got = swept_rect_rect_xz(pa, half_a, ma, va, pb, half_b, mb, vb, limit, &t, &point, &normal);
        ASSERT_EQ(got, ref_hit);
        if (!got) {
            continue;
        }
        EXPECT_NEAR(t, ref_t, 1e-4 * (1 + ref_t));
        if (ref_t > 0) {
            // The contact point touches both rectangles at that time, and
            // the normal is a unit face direction pointing from a toward b.
            auto outside = [&](const georef::drect& rc) {
                const double x = point.x - (rc.cx + rc.vx * t), z = point.z - (rc.cz + rc.vz * t);
                return std::max(std::fabs(x * rc.rx + z * rc.rz) - rc.hr, std::fabs(x * rc.fx + z * rc.fz) - rc.hf);
            };
            EXPECT_NEAR(outside(ra), 0.0, 2e-3);
            EXPECT_NEAR(outside(rb), 0.0, 2e-3);
            // The normal is a face direction of a (pointing toward b) or of
            // b (pointing toward a), and along it the two just touch.
            EXPECT_NEAR(normal.x * normal.x + normal.z * normal.z, 1.0, 1e-4);
            auto parallel = [&](const georef::drect& rc) {
                return std::max(std::fabs(normal.x * rc.rx + normal.z * rc.rz),
                                std::fabs(normal.x * rc.fx + normal.z * rc.fz)) > 1 - 1e-5;
            };
            const bool of_a = parallel(ra), of_b = parallel(rb);
            EXPECT_TRUE(of_a || of_b);
            const double dx = (rb.cx + rb.vx * t) - (ra.cx + ra.vx * t);
            const double dz = (rb.cz + rb.vz * t) - (ra.cz + ra.vz * t);
            const double along = dx * normal.x + dz * normal.z;
            if (of_a != of_b) {
                EXPECT_EQ(along > 0, of_a);
            }
            auto reach = [&](const georef::drect& rc) {
                return rc.hr * std::fabs(normal.x * rc.rx + normal.z * rc.rz) +
                       rc.hf * std::fabs(normal.x * rc.fx + normal.z * rc.fz);
            };
            EXPECT_NEAR(std::fabs(along), reach(ra) + reach(rb), 2e-3);
        }
    }
}

}  // namespace
