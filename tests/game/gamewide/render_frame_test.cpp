// The render-thread frame's wrappers on the null device: the scissor
// rectangle, the UI scene entity, render targets by id and the release of
// renderables. The frames themselves run in main_loop_test.cpp.
#include "game/gamewide/render_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "game/gamewide/frame_handover.h"
#include "game/gamewide/game_draw.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/graphics_device_test_params.h"
#include "game/gamewide/render_settings.h"
#include "game/gamewide/render_targets.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_mesh_instance.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_scene_parameter_block.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_test_renderer.h"

namespace {

// A small window keeps the null device's clears quick; the scissor test
// takes a full-HD one.
class render_frame_null : public ::testing::Test {
protected:
    explicit render_frame_null(int32_t w = 320, int32_t h = 180)
        : width(w), height(h), renderer(graphics_device_test_renderer_options(uint32_t(w), uint32_t(h)))
    {
    }
    void SetUp() override
    {
        render_settings_reset();
        ASSERT_TRUE(graphics_device_create(graphics_device_test_params(renderer, width, height)));
        ASSERT_TRUE(game_scene_create());
        call_trace_clear();
        call_trace_enable(true);
    }
    void TearDown() override
    {
        call_trace_enable(false);
        call_trace_clear();
        game_scene_destroy();
        graphics_device_shutdown();
    }
    int32_t width;
    int32_t height;
    rl_test_renderer renderer;
};

class render_frame_full_hd : public render_frame_null {
protected:
    render_frame_full_hd() : render_frame_null(1920, 1080) {}
};

TEST_F(render_frame_full_hd, scissor_rectangles_clamp_to_the_target)
{
    rl_state_manager* const manager = rl_get_state_manager();
    ASSERT_NE(manager, nullptr);
    render_set_scissor_rect(-5, 10, 5000, 20, true);
    const rl_rect r = rl_state_manager_get_scissor_rect(manager);
    EXPECT_EQ(r.x0, 0);
    EXPECT_EQ(r.y0, 10);
    EXPECT_EQ(r.x1, 1920);
    EXPECT_EQ(r.y1, 20);
    // Right below left and bottom above top collapse onto them.
    render_set_scissor_rect(50, 40, 10, 5, false);
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    render_get_scissor_rect(&left, &top, &right, &bottom);
    EXPECT_EQ(right, 50);
    EXPECT_EQ(bottom, 40);
    // A thread without a render state gets zeros.
    std::thread([] {
        int32_t v[4] = {1, 1, 1, 1};
        render_get_scissor_rect(&v[0], &v[1], &v[2], &v[3]);
        EXPECT_EQ(v[0] | v[1] | v[2] | v[3], 0);
    }).join();
}

TEST_F(render_frame_null, the_ui_scene_keeps_one_instance_and_releases_it)
{
    renderable_release(nullptr);
    ui_scene_pass_enable(true);
    EXPECT_TRUE(ui_scene_pass_has_instance());
    ui_scene_pass_enable(true);
    EXPECT_TRUE(ui_scene_pass_has_instance());
    ui_scene_pass_enable(false);
    EXPECT_FALSE(ui_scene_pass_has_instance());
    EXPECT_FALSE(ui_scene_pass_enabled());
    // Both entries are free again: two more instances can be had in a row.
    ui_scene_pass_enable(true);
    ui_scene_pass_enable(true);
    EXPECT_TRUE(ui_scene_pass_has_instance());
    ui_scene_pass_enable(false);
}

TEST_F(render_frame_full_hd, unknown_target_ids_answer_nothing)
{
    uint8_t bytes[16] = {};
    uint32_t count = sizeof bytes;
    EXPECT_EQ(render_target_width(5000), 0);
    EXPECT_EQ(render_target_height(-3), 0);
    EXPECT_EQ(render_target_read(5000, bytes, &count), 0);
    EXPECT_EQ(render_target_bind(5000), 0);
    EXPECT_EQ(render_target_lock(5000), nullptr);
    EXPECT_EQ(render_target_width(3), 1920);
    EXPECT_EQ(render_target_height(76), 1080);
    rl_mesh_instance* const mesh = game_mesh_instance_alloc();
    EXPECT_NE(mesh, nullptr);
    renderable_release(mesh);
}

}  // namespace
