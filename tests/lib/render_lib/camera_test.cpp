#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_matrix.h"
#include "lib/render_lib/rl_projection.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_state_data.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_taa.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "lib/render_lib/rl_window_context.h"
#include "lib/render_lib_pc/rl_constant_block.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"

namespace {

class camera : public ::testing::Test {
protected:
    void SetUp() override
    {
        sm = rl_get_state_manager();
        rl_state_manager_set_window_context(sm, &context);
        cam = rl_camera_create();
        cam->near_distance = 1.0f;
        cam->far_distance = 100.0f;
        cam->far_b = 50.0f;
    }
    void TearDown() override
    {
        cam->release();
        rl_state_manager_set_window_context(sm, nullptr);
        rl_taa_set_jitter_enabled(false);
        rl_camera_get_settings() = rl_camera_settings{};
        rl_renderer::instance()->tiled_projection = 0;
    }

    rl_test_renderer renderer;
    rl_window_context context{1280, 720};
    rl_state_manager* sm = nullptr;
    rl_camera* cam = nullptr;
};

TEST_F(camera, a_move_of_the_cut_distance_resets_the_previous_pair)
{
    rl_camera_update_matrices(cam);
    const struct {
        float x;
        bool cut;
    } moves[] = {{9.99f, false}, {10.0f, true}, {15.0f, false}, {30.0f, true}};
    float previous_x = 0.0f;
    for (const auto& move : moves) {
        SCOPED_TRACE(move.x);
        cam->transform.pos = {move.x, 0.0f, 0.0f};
        rl_camera_update_matrices(cam);
        previous_x = move.cut ? move.x : previous_x;
        EXPECT_EQ(cam->previous_position.x, previous_x);
        if (move.cut) {
            EXPECT_EQ(std::memcmp(&cam->previous_view, &cam->view, sizeof(matrix44)), 0);
        }
    }
    cam->force_update = 1;
    cam->transform.pos = {31.0f, 0.0f, 0.0f};
    rl_camera_update_matrices(cam);
    EXPECT_EQ(cam->previous_position.x, 31.0f);
}

TEST_F(camera, hands_its_matrices_to_the_state_manager)
{
    sm->render_origin = {100.0f, 0.0f, 0.0f};
    cam->transform.pos = {105.0f, 2.0f, 0.0f};
    rl_camera_update_matrices(cam);
    EXPECT_EQ(sm->camera, cam);
    EXPECT_EQ(std::memcmp(&sm->view, &cam->view, sizeof(matrix44)), 0);
    EXPECT_EQ(std::memcmp(&sm->projection, &cam->projection, sizeof(matrix44)), 0);
    EXPECT_EQ(sm->state_data->vector_g[0], 5.0f);
    EXPECT_EQ(rl_constant_block_read(rl_state_manager_constants(sm), 22)[1], 2.0f);
    // The view is camera-relative: the camera sits at the view's origin.
    const vector4 eye = rl_transform_point(cam->view, cam->transform.pos - sm->render_origin);
    EXPECT_EQ(eye.x, 0.0f);
    EXPECT_EQ(eye.z, 0.0f);
    EXPECT_EQ(cam->frustum.count, 6);
    EXPECT_EQ(cam->frustum.apex.x, 105.0f);
    EXPECT_NEAR(cam->frustum.plane_at(RL_FRUSTUM_FAR)[3], -100.0f, 1e-3f);
    EXPECT_NEAR(cam->frustum_b.plane_at(RL_FRUSTUM_FAR)[3], -50.0f, 1e-3f);
    rl_camera_end_frame(cam);
    EXPECT_EQ(cam->frame_count, 1);
    EXPECT_EQ(sm->camera, nullptr);
}

TEST_F(camera, jitter_follows_its_pattern)
{
    rl_taa_set_jitter_enabled(true);
    rl_camera_get_settings().jitter_pattern = 2;
    const float u[4] = {-2, 6, -6, 2};
    const float t[4] = {-6, -2, 2, 6};
    cam->force_update = 0;
    for (int32_t frame = 0; frame < 8; ++frame) {
        rl_camera_update_matrices(cam);
        EXPECT_FLOAT_EQ(rl_get(cam->projection, 2, 0), u[frame % 4] / 8.0f / 1280.0f) << frame;
        EXPECT_FLOAT_EQ(rl_get(cam->projection, 2, 1), t[frame % 4] / 8.0f / 720.0f) << frame;
        rl_camera_end_frame(cam);
    }
    const struct {
        const char* name;
        int32_t pattern;
        int32_t override_value;
        bool enabled;
    } none[] = {{"pattern 0", 0, -1, true}, {"pipeline override", 2, 0, true}, {"disabled", 2, -1, false}};
    for (const auto& c : none) {
        SCOPED_TRACE(c.name);
        rl_camera_get_settings().jitter_pattern = c.pattern;
        rl_camera_get_settings().pipeline_override = c.override_value;
        rl_taa_set_jitter_enabled(c.enabled);
        rl_camera_update_matrices(cam);
        EXPECT_EQ(rl_get(cam->projection, 2, 0), 0.0f);
        EXPECT_EQ(rl_get(cam->projection, 2, 1), 0.0f);
    }
}

TEST_F(camera, a_cut_removes_the_jitter_from_the_previous_projection)
{
    rl_taa_set_jitter_enabled(true);
    cam->transform.pos = {50.0f, 0.0f, 0.0f};
    rl_camera_update_matrices(cam);
    EXPECT_NE(rl_get(cam->projection, 2, 0), 0.0f);
    EXPECT_EQ(rl_get(cam->previous_projection, 2, 0), 0.0f);
    EXPECT_EQ(rl_get(cam->previous_projection, 2, 2), rl_get(cam->projection, 2, 2));
}

TEST_F(camera, tiles_scale_and_shift_the_projection)
{
    rl_renderer* const r = rl_renderer::instance();
    r->tiled_projection = 1;
    r->tile_count[0] = 2;
    r->tile_count[1] = 3;
    r->tile_index[0] = 1;
    r->tile_index[1] = 2;
    rl_camera_update_current(cam);
    const float p00 = 1.0f / std::tan(rl_horizontal_fov(45.0f, true) * k_pi / 360.0f);
    EXPECT_FLOAT_EQ(rl_get(cam->projection, 0, 0), p00 * 2.0f);
    EXPECT_FLOAT_EQ(rl_get(cam->projection, 1, 1), 3.0f / std::tan(45.0f * k_pi / 360.0f));
    EXPECT_EQ(rl_get(cam->projection, 2, 0), -1.0f);
    EXPECT_EQ(rl_get(cam->projection, 2, 1), 2.0f);
}

TEST_F(camera, the_field_of_view_follows_the_window_context)
{
    float horizontal = 0.0f;
    float vertical = 0.0f;
    rl_camera_get_fov(cam, &horizontal, &vertical);
    EXPECT_EQ(vertical, 45.0f);
    const float expected = 2.0f * std::atan(std::tan(22.5f * k_pi / 180.0f) * 1280.0f / 720.0f) * 180.0f / k_pi;
    EXPECT_NEAR(horizontal, expected, 1e-3f);
    context.following_value = 2.0f;
    EXPECT_LT(rl_horizontal_fov(45.0f, true), horizontal);
    EXPECT_NEAR(rl_horizontal_fov(45.0f, false), horizontal, 1e-3f);
    // Without a window context the aspect ratio is 1.
    rl_state_manager_set_window_context(sm, nullptr);
    EXPECT_NEAR(rl_horizontal_fov(45.0f, true), 45.0f, 1e-4f);
}

TEST_F(camera, meeting_clip_distances_give_no_nan)
{
    cam->near_distance = 5.0f;
    cam->far_distance = 5.0f;
    cam->far_b = 5.0f;
    for (const uint8_t orthographic : {uint8_t{0}, uint8_t{1}}) {
        cam->orthographic = orthographic;
        rl_camera_update_matrices(cam);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                EXPECT_TRUE(std::isfinite(rl_get(cam->projection, r, c)));
            }
        }
        for (const float value : cam->frustum.storage) {
            EXPECT_TRUE(std::isfinite(value));
        }
    }
}

// ---- the screen ----

TEST_F(camera, projection_to_the_screen_needs_a_point_in_front)
{
    matrix44 projection;
    rl_projection_perspective(&projection, 2.0f, 2.0f, 1.0f, 100.0f);
    sm->set_viewport({0, 0, 100, 100});
    sm->set_camera(rl_matrix44_identity, projection);
    vector3 out = {-7.0f, -7.0f, -7.0f};
    EXPECT_FALSE(rl_project_to_screen({0.0f, 0.0f, 1.0f}, &out));  // on the near plane
    EXPECT_FALSE(rl_project_to_screen({0.0f, 0.0f, -3.0f}, &out));
    EXPECT_EQ(out.x, -7.0f);
    ASSERT_TRUE(rl_project_to_screen({0.0f, 0.0f, 10.0f}, &out));
    EXPECT_NEAR(out.x, 50.0f, 1e-3f);
    EXPECT_NEAR(out.y, 50.0f, 1e-3f);
    ASSERT_TRUE(rl_project_to_screen({5.0f, 5.0f, 10.0f}, &out));
    EXPECT_NEAR(out.x, 75.0f, 1e-3f);
    EXPECT_NEAR(out.y, 25.0f, 1e-3f) << "y grows downwards";
}

TEST_F(camera, screen_rectangles_of_boxes_in_front_across_and_behind_the_near_plane)
{
    matrix44 projection;
    rl_projection_perspective(&projection, 2.0f, 2.0f, 1.0f, 100.0f);
    const rl_rect viewport = {0, 0, 100, 100};
    rl_rect rect;
    // In front: the box x, y in [-1, 1] at depth 9..11 reaches +-1/9 of the
    // screen at its near face: pixels 44.4..55.6, truncated.
    EXPECT_TRUE(rl_screen_rect_of_box(&rect, viewport, {-1, -1, 9}, {1, 1, 11}, projection));
    EXPECT_EQ(rect.x0, 44);
    EXPECT_EQ(rect.x1, 55);
    EXPECT_EQ(rect.y0, 44);
    EXPECT_EQ(rect.y1, 55);
    float near_depth = 0.0f;
    float far_depth = 0.0f;
    rl_screen_rect_of_box_depth(&rect, &near_depth, &far_depth, viewport, {-1, -1, 9}, {1, 1, 11}, projection);
    EXPECT_LT(near_depth, far_depth);
    // Across the near plane: the crossings stand in for the corners behind.
    EXPECT_FALSE(rl_screen_rect_of_box(&rect, viewport, {0.5f, -0.5f, -5}, {2, 0.5f, 5}, projection));
    EXPECT_GE(rect.x0, 50);
    EXPECT_EQ(rect.x1, 100);
    EXPECT_LE(rect.y0, rect.y1);
    // Behind: nothing.
    EXPECT_FALSE(rl_screen_rect_of_box(&rect, viewport, {-1, -1, -11}, {1, 1, -9}, projection));
    EXPECT_EQ(rect.x0, 0);
    EXPECT_EQ(rect.x1, 0);
    EXPECT_EQ(rect.y1, 0);
    // A light volume ahead gives a covering rectangle.
    EXPECT_TRUE(rl_screen_rect_of_quad(&rect, viewport, {0, 0, 10}, {0, 0, 5}, {2, 2, 0}, projection));
    EXPECT_LT(rect.x0, 50);
    EXPECT_GT(rect.x1, 50);
}

}  // namespace
