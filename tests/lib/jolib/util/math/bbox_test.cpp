#include "lib/jolib/util/math/bbox.h"

#include <gtest/gtest.h>

#include <cmath>

#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/vector.h"
#include "math_test_util.h"

namespace {

using math_test::near3;

TEST(bbox, GrowthFromPointsAndTheEmptyBox)
{
    bbox box{{7, 7, 7}, {8, 8, 8}};
    bbox_from_points(&box, nullptr, 0);
    EXPECT_TRUE(near3(box.min, {7, 7, 7}, 0));  // untouched
    const vector3 pts[] = {{1, -2, 3}, {-4, 5, 0}, {2, 2, 9}};
    bbox_from_points(&box, pts, 1);
    EXPECT_TRUE(near3(box.min, pts[0], 0));
    EXPECT_TRUE(near3(box.max, pts[0], 0));
    bbox_from_points(&box, pts, 3);
    EXPECT_TRUE(near3(box.min, {-4, -2, 0}, 0));
    EXPECT_TRUE(near3(box.max, {2, 5, 9}, 0));
    bbox_grow_box(&box, {{0, 0, -1}, {10, 0, 0}});
    EXPECT_TRUE(near3(box.min, {-4, -2, -1}, 0));
    EXPECT_TRUE(near3(box.max, {10, 5, 9}, 0));
    vector3 c;
    bbox_center(&c, box);
    EXPECT_TRUE(near3(c, {3, 1.5f, 4}, 0));
    bbox_size(&c, box);
    EXPECT_TRUE(near3(c, {14, 7, 10}, 0));

    aligned_bbox a = *aligned_bbox_empty();
    EXPECT_EQ(a.min.w, 1.0f);
    aligned_bbox_grow_point(&a, _mm_set_ps(0, 3, -2, 1));
    EXPECT_TRUE(near3({a.min.x, a.min.y, a.min.z}, {1, -2, 3}, 0));
    EXPECT_TRUE(near3({a.max.x, a.max.y, a.max.z}, {1, -2, 3}, 0));
    EXPECT_EQ(a.max.w, 1.0f);
    aligned_bbox_grow_point(&a, _mm_set_ps(0, 4, 0, -1));
    __m128 volume;
    aligned_bbox_volume(&volume, a);
    EXPECT_FLOAT_EQ(math_test::lane0(volume), 2 * 2 * 1);
}

TEST(bbox, CornerNumbering)
{
    const vector3 mn{-1, -2, -3};
    const vector3 mx{1, 2, 3};
    const vector3 expected[8] = {{1, 2, -3}, {1, -2, -3}, {-1, -2, -3}, {-1, 2, -3},
                                 {1, 2, 3},  {1, -2, 3},  {-1, -2, 3},  {-1, 2, 3}};
    vector3 all[8];
    bbox_corners(all, mn, mx);
    aligned_bbox a{{-1, -2, -3, 0}, {1, 2, 3, 0}};
    __m128 lanes[8];
    aligned_bbox_corners(a, lanes);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(near3(all[i], expected[i], 0)) << i;
        EXPECT_TRUE(near3(math_test::v4(lanes[i]), expected[i], 0)) << i;
    }
    vector3 out{42, 42, 42};
    bbox_corner(&out, 8, mn, mx);
    bbox_corner(&out, -1, mn, mx);
    EXPECT_TRUE(near3(out, {42, 42, 42}, 0));

    // The extreme corners really are the extremes of dir.p, for every sign
    // pattern; zero components count as negative.
    const float values[] = {-1, 0, 1};
    for (const float x : values) {
        for (const float y : values) {
            for (const float z : values) {
                const vector3 dir{x + 0.0f, y + 0.0f, z + 0.0f};
                int lowest = -1;
                int highest = -1;
                bbox_extreme_corners(&lowest, &highest, dir);
                const vector3 hi{x > 0 ? mx.x : mn.x, y > 0 ? mx.y : mn.y, z > 0 ? mx.z : mn.z};
                const vector3 lo{x > 0 ? mn.x : mx.x, y > 0 ? mn.y : mx.y, z > 0 ? mn.z : mx.z};
                EXPECT_TRUE(near3(expected[highest], hi, 0)) << x << y << z;
                EXPECT_TRUE(near3(expected[lowest], lo, 0)) << x << y << z;
            }
        }
    }
    int lowest = -1;
    int highest = -1;
    bbox_extreme_corners(&lowest, &highest, {0, 0, 0});
    EXPECT_EQ(highest, 2);
    EXPECT_EQ(lowest, 4);
}

TEST(bbox, RotationEnclosesTheTurnedBox)
{
    matrix33 m;
    bbox out;
    matrix_make_rotation_y(&m, k_half_pi);
    bbox_rotate(&out, m, {-1, -1, -1}, {1, 1, 1});
    EXPECT_TRUE(near3(out.min, {-1, -1, -1}, 1e-6f));
    EXPECT_TRUE(near3(out.max, {1, 1, 1}, 1e-6f));
    matrix_make_rotation_y(&m, k_pi / 4);
    bbox_rotate(&out, m, {-1, -1, -1}, {1, 1, 1});
    EXPECT_TRUE(near3(out.min, {-1.41421356f, -1, -1.41421356f}, 1e-5f));
    EXPECT_TRUE(near3(out.max, {1.41421356f, 1, 1.41421356f}, 1e-5f));

    // Against the box of the eight turned corners, for off-centre boxes.
    math_test::random_source rnd(61);
    for (int i = 0; i < 200; ++i) {
        matrix_set_from_fvec(&m, rnd.vec(1));
        const vector3 a = rnd.vec(10);
        const vector3 b = rnd.vec(10);
        const vector3 mn{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)};
        const vector3 mx{std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)};
        const vector3 pos = rnd.vec(50);
        vector3 corners[8];
        bbox_corners(corners, mn, mx);
        bbox expected;
        for (int k = 0; k < 8; ++k) {
            vector3 w = corners[k];
            vector3_transform_to_world(&w, pos, m);
            if (k == 0) {
                expected = {w, w};
            }
            bbox_grow_point(&expected, w);
        }
        bbox world;
        bbox_transform_to_world_box(&world, m, pos, {mn, mx});
        EXPECT_TRUE(near3(world.min, expected.min, 1e-4f)) << i;
        EXPECT_TRUE(near3(world.max, expected.max, 1e-4f)) << i;

        bbox about;
        bbox_rotate_about_center(&about, m, {mn, mx});
        vector3 centre;
        bbox_center(&centre, about);
        EXPECT_TRUE(near3(centre, (mn + mx) * 0.5f, 1e-4f)) << i;
        vector3 size;
        bbox_size(&size, about);
        EXPECT_TRUE(near3(size, expected.max - expected.min, 1e-4f)) << i;

        // Back into the frame: encloses the original box.
        bbox local;
        bbox_world_to_local(&local, m, pos, world);
        EXPECT_LE(local.min.x, mn.x + 1e-4f);
        EXPECT_LE(local.min.y, mn.y + 1e-4f);
        EXPECT_LE(local.min.z, mn.z + 1e-4f);
        EXPECT_GE(local.max.x, mx.x - 1e-4f);
        EXPECT_GE(local.max.y, mx.y - 1e-4f);
        EXPECT_GE(local.max.z, mx.z - 1e-4f);
    }
}

TEST(bbox, DistanceToABox)
{
    const vector3 mn{-1, -1, -1};
    const vector3 mx{1, 1, 1};
    EXPECT_EQ(bbox_distance_squared(mn, mx, {0.5f, -0.5f, 0}), 0.0f);
    EXPECT_FLOAT_EQ(bbox_distance_squared(mn, mx, {3, 0, 0}), 4.0f);
    vector3 out;
    EXPECT_FLOAT_EQ(bbox_closest_point(&out, mn, mx, {3, -3, 0.5f}), 8.0f);
    EXPECT_TRUE(near3(out, {1, -1, 0.5f}, 0));
}

TEST(rect2, GrowthAndIntersection)
{
    rect2 r;
    rect2_from_points(&r, {3, -1}, {1, 2});
    EXPECT_EQ(r.min_x, 1.0f);
    EXPECT_EQ(r.min_y, -1.0f);
    EXPECT_EQ(r.max_x, 3.0f);
    EXPECT_EQ(r.max_y, 2.0f);
    rect2_add_point(&r, {5, 0});
    EXPECT_EQ(r.max_x, 5.0f);
    rect2_union(&r, {0, 0, 1, 7});
    EXPECT_EQ(r.min_x, 0.0f);
    EXPECT_EQ(r.max_y, 7.0f);

    rect2 out{9, 9, 9, 9};
    EXPECT_TRUE(rect2_intersect(&out, {0, 0, 1, 1}, {1, 0, 2, 1}));  // touching edges overlap
    EXPECT_EQ(out.min_x, 1.0f);
    EXPECT_EQ(out.min_y, 0.0f);
    EXPECT_EQ(out.max_x, 1.0f);
    EXPECT_EQ(out.max_y, 1.0f);
    out = {9, 9, 9, 9};
    EXPECT_FALSE(rect2_intersect(&out, {0, 0, 1, 1}, {1.5f, 0, 2, 1}));
    EXPECT_FALSE(rect2_intersect(&out, {0, 0, 1, 1}, {0, 1.5f, 1, 2}));
    EXPECT_FALSE(rect2_intersect(&out, {1.5f, 0, 2, 1}, {0, 0, 1, 1}));
    EXPECT_FALSE(rect2_intersect(&out, {0, 1.5f, 1, 2}, {0, 0, 1, 1}));
    EXPECT_EQ(out.min_x, 9.0f);  // untouched on a miss
}

}  // namespace
