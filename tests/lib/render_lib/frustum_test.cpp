#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "lib/render_lib/rl_frustum.h"
#include "lib/render_lib/rl_matrix.h"
#include "lib/render_lib/rl_projection.h"

namespace {

void expect_rows(const matrix44& m, const float (&rows)[4][4])
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_FLOAT_EQ(rl_get(m, r, c), rows[r][c]) << "row " << r << " column " << c;
        }
    }
}

TEST(projection_builders, write_the_rows_of_their_matrices)
{
    matrix44 m;
    rl_projection_perspective(&m, 2.0f, 1.0f, 1.0f, 10.0f);
    expect_rows(m, {{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 10.0f / 9.0f, 1}, {0, 0, -10.0f / 9.0f, 0}});
    rl_projection_perspective(&m, 2.0f, 1.0f, 0.5f, 0.0f);  // no far plane: Q = 1
    expect_rows(m, {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, -0.5f, 0}});
    rl_projection_orthographic(&m, 4.0f, 2.0f, 1.0f, 5.0f);
    expect_rows(m, {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.25f, 0}, {0, 0, -0.25f, 1}});
    rl_projection_orthographic_off_center(&m, -1.0f, 3.0f, -2.0f, 6.0f, 0.0f, 10.0f);
    expect_rows(m, {{0.5f, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0.1f, 0}, {-0.5f, -0.5f, 0, 1}});
    rl_projection_orthographic_sheared(&m, 4.0f, 2.0f, 0.5f, -0.25f, 1.0f, 5.0f);
    expect_rows(m, {{0.5f, 0, 0, 0}, {0, 1, 0, 0}, {-0.5f, 0.25f, 0.25f, 0}, {0, 0, -0.25f, 1}});
}

TEST(projection_builders, an_oblique_clip_plane_puts_its_points_at_depth_zero)
{
    matrix44 m;
    rl_projection_perspective(&m, 2.0f, 2.0f, 1.0f, 100.0f);
    // A tilted water plane below the eye: y = -2 + 0.1 z.
    const vector3 normal = {0.0f, -1.0f, 0.1f};
    const float length = vector3_length(normal);
    const plane clip = {normal * (1.0f / length), -2.0f / length};
    rl_projection_clip_plane(&m, clip);
    for (const vector3 p : {vector3{0.0f, -2.0f + 0.1f * 5.0f, 5.0f}, vector3{3.0f, -2.0f + 0.1f * 20.0f, 20.0f}}) {
        const vector4 c = rl_transform_point(m, p);
        EXPECT_NEAR(c.z / c.w, 0.0f, 1e-5f);
    }
    EXPECT_FLOAT_EQ(rl_get(m, 0, 0), 1.0f);  // the other columns stay
    EXPECT_FLOAT_EQ(rl_get(m, 2, 3), 1.0f);
}

TEST(view_matrices, stay_precise_far_from_the_origin)
{
    matrix43 t = {matrix33_identity, {1000000.5f, 20.0f, 1000000.0f}};
    matrix44 view;
    const vector3 origin = {1000000.0f, 0.0f, 1000000.0f};
    rl_view_from_transform(t, &view, origin);
    // A world point 10 ahead of the camera, made camera-relative first.
    const vector4 p = rl_transform_point(view, vector3{1000000.5f, 20.0f, 1000010.0f} - origin);
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.z, 10.0f);
}

TEST(view_matrices, look_at_builds_an_orthonormal_basis_even_along_the_up_hint)
{
    for (const vector3 forward : {vector3{0, 0, 5}, vector3{0, 3, 0}, vector3{0, -1, 0}, vector3{1, 1, 0}}) {
        matrix44 m;
        rl_look_at_basis(&m, {0.0f, 1.0f, 0.0f}, forward);
        const vector3 r = {rl_get(m, 0, 0), rl_get(m, 0, 1), rl_get(m, 0, 2)};
        const vector3 u = {rl_get(m, 1, 0), rl_get(m, 1, 1), rl_get(m, 1, 2)};
        const vector3 f = {rl_get(m, 2, 0), rl_get(m, 2, 1), rl_get(m, 2, 2)};
        EXPECT_NEAR(vector3_length(r), 1.0f, 1e-5f);
        EXPECT_NEAR(vector3_length(u), 1.0f, 1e-5f);
        EXPECT_NEAR(vector3_dot(r, f), 0.0f, 1e-5f);
        EXPECT_NEAR(vector3_dot(u, f), 0.0f, 1e-5f);
        EXPECT_NEAR(vector3_dot(f, forward * (1.0f / vector3_length(forward))), 1.0f, 1e-5f);
        EXPECT_EQ(rl_get(m, 3, 3), 1.0f);
    }
    matrix44 view;
    rl_look_at_view(&view, {1, 2, 3}, {1, 2, 13}, {0, 1, 0});
    const vector4 target = rl_transform_point(view, {1, 2, 13});
    EXPECT_NEAR(target.z, 10.0f, 1e-5f);
    EXPECT_NEAR(target.x, 0.0f, 1e-5f);
}

// A camera frustum looking along +z from the origin, 90 degrees each way.
rl_frustum square_frustum(float near_distance, float far_distance)
{
    rl_frustum f;
    frustum_init(&f, 6);
    frustum_build_from_fov(&f, {0, 0, 0}, matrix33_identity, 90.0f, 90.0f, near_distance, far_distance);
    return f;
}

TEST(frusta, missing_planes_are_filler_in_the_grouped_copy)
{
    const rl_frustum f = square_frustum(1.0f, 10.0f);
    ASSERT_EQ(f.count, 6);
    for (int32_t plane = 6; plane < RL_FRUSTUM_MAX_PLANES; ++plane) {
        const int32_t group = plane / 4;
        const int32_t lane = plane % 4;
        for (int32_t component = 0; component < 4; ++component) {
            EXPECT_EQ(f.grouped(4 * group + component)[lane], component == 3 ? RL_FRUSTUM_FILLER_D : 0.0f);
        }
    }
    // The grouped copy holds the planes themselves.
    EXPECT_EQ(f.grouped(0)[2], f.plane_at(2)[0]);
    EXPECT_EQ(f.grouped(7)[1], f.plane_at(5)[3]);
}

TEST(frusta, only_the_planes_in_use_reject)
{
    rl_frustum f;
    frustum_init(&f, 11);
    // Entries beyond the count that would reject anything.
    for (int32_t i = 0; i < RL_FRUSTUM_LIST_PLANES; ++i) {
        frustum_set_plane(&f, i, {{0.0f, 0.0f, 0.0f}, 1000.0f});
    }
    frustum_set_plane(&f, 0, {{1, 0, 0}, -5.0f});  // x < 5
    frustum_set_plane(&f, 1, {{0, 1, 0}, -5.0f});  // y < 5
    frustum_set_plane(&f, 2, {{0, 0, 1}, -5.0f});  // z < 5
    f.count = 3;
    frustum_group_planes(&f);
    EXPECT_FALSE(frustum_box_culled(&f, {0, 0, 0}, 1.7f, {1, 1, 1}));
    EXPECT_EQ(frustum_box_classify(&f, {-100, -100, -100}, {1, 1, 1}), RL_FRUSTUM_BOX_INSIDE);
    EXPECT_TRUE(frustum_box_culled(&f, {8, 0, 0}, 1.7f, {1, 1, 1}));
    EXPECT_TRUE(frustum_point_inside(&f, {0, 0, 0}));
    EXPECT_FALSE(frustum_sphere_outside_radius(&f, {0, 0, 0}, 1.0f));
    EXPECT_TRUE(frustum_sphere_outside_radius(&f, {0, 7, 0}, 1.0f));
}

TEST(frusta, corners_and_bounds_of_a_camera_frustum)
{
    const rl_frustum f = square_frustum(1.0f, 10.0f);
    const vector3 expected[9] = {{0, 0, 0},  {-10, 10, 10}, {10, 10, 10}, {10, -10, 10}, {-10, -10, 10},
                                 {-1, 1, 1}, {1, 1, 1},     {1, -1, 1},   {-1, -1, 1}};
    for (int32_t i = 0; i < 9; ++i) {
        vector3 c;
        frustum_corners(&f, &c, i);
        EXPECT_NEAR(c.x, expected[i].x, 1e-4f) << i;
        EXPECT_NEAR(c.y, expected[i].y, 1e-4f) << i;
        EXPECT_NEAR(c.z, expected[i].z, 1e-4f) << i;
    }
    bbox b;
    frustum_bounds(&f, &b);
    EXPECT_NEAR(b.min.x, -10.0f, 1e-4f);
    EXPECT_NEAR(b.min.z, 0.0f, 1e-4f);
    EXPECT_NEAR(b.max.y, 10.0f, 1e-4f);
}

TEST(frusta, degenerate_projections_leave_no_planes_and_no_nan)
{
    matrix44 p;
    rl_projection_perspective(&p, 2.0f, 2.0f, 1.0f, 10.0f);
    rl_set(&p, 0, 0, 0.0f);
    rl_frustum f;
    frustum_init(&f, 6);
    frustum_build(&f, {1, 2, 3}, matrix33_identity, p, 1.0f, 10.0f);
    EXPECT_EQ(f.count, 0);
    EXPECT_EQ(f.apex.z, 3.0f);
    EXPECT_FALSE(frustum_box_culled(&f, {100, 0, 0}, 1.0f, {1, 1, 1}));
    rl_set(&p, 0, 0, 1.0f);
    rl_set(&p, 2, 2, 0.0f);  // collinear side points
    frustum_build(&f, {1, 2, 3}, matrix33_identity, p, 1.0f, 10.0f);
    EXPECT_EQ(f.count, 0);
    for (const float value : f.storage) {
        EXPECT_FALSE(std::isnan(value));
    }
}

// ---- the tests against a brute-force reference ----

struct random_box {
    vector3 centre;
    vector3 half;
    float radius;
};

float plane_distance(const rl_frustum& f, int32_t i, const vector3& p)
{
    const float* q = f.plane_at(i);
    return q[0] * p.x + q[1] * p.y + q[2] * p.z + q[3];
}

// Per plane, the smallest and largest distance of the eight corners.
void corner_range(const rl_frustum& f, int32_t i, const random_box& b, float* lowest, float* highest)
{
    *lowest = INFINITY;
    *highest = -INFINITY;
    for (int32_t k = 0; k < 8; ++k) {
        const vector3 corner = {b.centre.x + ((k & 1) ? b.half.x : -b.half.x),
                                b.centre.y + ((k & 2) ? b.half.y : -b.half.y),
                                b.centre.z + ((k & 4) ? b.half.z : -b.half.z)};
        const float d = plane_distance(f, i, corner);
        *lowest = std::min(*lowest, d);
        *highest = std::max(*highest, d);
    }
}

TEST(frusta, box_and_sphere_tests_agree_with_the_corners)
{
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int32_t checked = 0;
    int32_t inside = 0;
    int32_t outside = 0;
    for (int32_t frustum_index = 0; frustum_index < 20; ++frustum_index) {
        matrix33 orient;
        const vector3 forward = {unit(random), unit(random) * 0.5f, unit(random)};
        matrix44 basis;
        rl_look_at_basis(&basis, {0, 1, 0}, forward);
        orient = {{rl_get(basis, 0, 0), rl_get(basis, 0, 1), rl_get(basis, 0, 2)},
                  {rl_get(basis, 1, 0), rl_get(basis, 1, 1), rl_get(basis, 1, 2)},
                  {rl_get(basis, 2, 0), rl_get(basis, 2, 1), rl_get(basis, 2, 2)}};
        rl_frustum f;
        frustum_init(&f, 6);
        frustum_build_from_fov(&f, {unit(random) * 50, unit(random) * 50, unit(random) * 50}, orient,
                               60.0f + 40.0f * unit(random), 45.0f + 20.0f * unit(random), 0.5f, 80.0f);
        for (int32_t n = 0; n < 500; ++n) {
            random_box b;
            b.centre = f.apex + vector3{unit(random) * 90, unit(random) * 90, unit(random) * 90};
            b.half = {std::fabs(unit(random)) * 8 + 0.1f, std::fabs(unit(random)) * 8 + 0.1f,
                      std::fabs(unit(random)) * 8 + 0.1f};
            b.radius = vector3_length(b.half) * (0.6f + 0.4f * std::fabs(unit(random)));
            bool all_inside = true;
            bool some_outside = false;
            bool sphere_out = false;
            bool culled = false;
            bool fully_inside = true;
            bool near_boundary = false;
            for (int32_t i = 0; i < f.count; ++i) {
                float lowest = 0.0f;
                float highest = 0.0f;
                corner_range(f, i, b, &lowest, &highest);
                const float centre = plane_distance(f, i, b.centre);
                for (const float d : {lowest, highest, centre - b.radius, centre + b.radius}) {
                    near_boundary = near_boundary || std::fabs(d) < 1e-3f;
                }
                all_inside = all_inside && highest <= 0.0f;
                some_outside = some_outside || lowest >= 0.0f;
                sphere_out = sphere_out || centre > b.radius;
                culled = culled || lowest > 0.0f || centre > b.radius;
                fully_inside = fully_inside && (highest <= 0.0f || centre + b.radius <= 0.0f);
            }
            if (near_boundary) {
                continue;
            }
            ++checked;
            inside += all_inside;
            outside += some_outside;
            const uint32_t flags =
                (all_inside ? RL_FRUSTUM_BOX_INSIDE : 0) | (some_outside ? RL_FRUSTUM_BOX_OUTSIDE : 0);
            ASSERT_EQ(frustum_box_classify(&f, b.centre, b.half), flags);
            ASSERT_EQ(frustum_box_classify_reference(&f, b.centre, b.half), flags);
            ASSERT_EQ(frustum_box_inside(&f, b.centre - b.half, b.centre + b.half), all_inside);
            ASSERT_EQ(frustum_bbox_outside(&f, {b.centre - b.half, b.centre + b.half}), some_outside);
            ASSERT_EQ(frustum_sphere_outside(&f, {b.centre.x, b.centre.y, b.centre.z, b.radius}), sphere_out);
            ASSERT_EQ(frustum_box_culled(&f, b.centre, b.radius, b.half), culled);
            ASSERT_EQ(frustum_box_culled_reference(&f, b.centre, b.radius, b.half), culled);
            ASSERT_EQ(frustum_box_fully_inside(&f, b.centre, b.radius, b.half), fully_inside);
            ASSERT_EQ(frustum_transformed_box_test(&f, -b.half, b.half, {matrix33_identity, b.centre}), some_outside);
        }
    }
    // The random boxes met both answers often enough to mean something.
    EXPECT_GT(checked, 5000);
    EXPECT_GT(inside, 100);
    EXPECT_GT(outside, 1000);
}

TEST(frusta, the_caster_volume_holds_the_swept_frustum)
{
    for (const bool with_near : {false, true}) {
        for (const vector3 light :
             {vector3{0.3f, 1.0f, 0.2f}, vector3{0.0f, 0.0f, -1.0f}, vector3{-1.0f, 0.2f, 0.5f}}) {
            SCOPED_TRACE(::testing::Message() << "near " << with_near << " light " << light.x << "," << light.y);
            const rl_frustum f = square_frustum(1.0f, 10.0f);
            rl_frustum volume;
            frustum_init(&volume, RL_FRUSTUM_MAX_PLANES);
            constexpr float k_distance = 100.0f;
            frustum_caster_volume(&f, &volume, light, k_distance, with_near);
            ASSERT_GT(volume.count, 0);
            const vector3 d = light * (1.0f / vector3_length(light));
            for (int32_t i = with_near ? 1 : 0; i <= 8; ++i) {
                if (!with_near && i > 4) {
                    break;
                }
                vector3 corner;
                frustum_corners(&f, &corner, i);
                for (const float along : {0.0f, 20.0f, 60.0f}) {
                    const vector3 p = corner + d * along;
                    for (int32_t k = 0; k < std::min(volume.count, RL_FRUSTUM_LIST_PLANES); ++k) {
                        EXPECT_LE(plane_distance(volume, k, p), 1e-3f) << "corner " << i << " along " << along;
                    }
                    EXPECT_FALSE(frustum_sphere_outside_radius(&volume, p, 1e-3f));
                }
            }
            // Away from the light, beyond the frustum, lies no caster.
            EXPECT_TRUE(frustum_sphere_outside_radius(&volume, vector3{0, 0, 5} - d * 200.0f, 0.0f));
        }
    }
}

}  // namespace
