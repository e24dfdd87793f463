// The graphics device on the null device: a failed start, the safe area,
// the vsync step, the shadow map size and refused display modes.
#include "game/gamewide/graphics_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/gamewide/game_draw.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/graphics_device_test_params.h"
#include "game/gamewide/render_settings.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "platform/window/window.h"

namespace {

// Each start-up makes the shader pools first.
int32_t startups()
{
    const std::vector<std::string> calls = call_trace_get();
    return int32_t(std::count(calls.begin(), calls.end(), "rl_shader_pools_init"));
}

TEST(graphics_device_null_test, a_failed_start_is_final_and_adds_nothing)
{
    rl_test_options options;
    options.start = false;
    options.fail_device = true;
    rl_test_renderer renderer(options);
    const int32_t listeners = os_window_listener_count();
    const int32_t hooks = os_keyboard_hook_count();
    EXPECT_FALSE(graphics_device_create(graphics_device_test_params(renderer)));
    EXPECT_FALSE(graphics_device_exists());
    EXPECT_FALSE(game_dynamic_buffers_exist());
    EXPECT_EQ(os_window_listener_count(), listeners);
    EXPECT_EQ(os_keyboard_hook_count(), hooks);
    const int32_t once = startups();
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(graphics_device_create(graphics_device_test_params(renderer)));
    EXPECT_EQ(startups(), once);

    // The player is told once, however often the start path reports it, and
    // the program quits normally.
    os_message_box_record_start(true);
    graphics_device_failure_report();
    graphics_device_failure_report();
    os_message_box_record last{};
    EXPECT_EQ(os_message_box_recorded(&last), 1);
    EXPECT_STREQ(last.title, "Graphics Error");
    EXPECT_STREQ(last.text, "Failed to create graphics device");
    EXPECT_EQ(last.buttons, os_message_box_buttons::yes_no_cancel);
    EXPECT_TRUE(game_quit_requested());
    os_message_box_record_start(false);
    game_quit_clear();
    game_state_reset();
    graphics_device_shutdown();
}

class graphics_device_null : public ::testing::Test {
protected:
    void SetUp() override
    {
        render_settings_reset();
        ASSERT_TRUE(graphics_device_create(graphics_device_test_params(renderer)));
        manager = rl_get_state_manager();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override { graphics_device_shutdown(); }

    rl_test_renderer renderer{[] {
        rl_test_options o;
        o.start = false;
        return o;
    }()};
    rl_state_manager* manager = nullptr;
};

TEST_F(graphics_device_null, the_device_holds_its_size_aspect_safe_area_and_dynamic_buffers)
{
    EXPECT_TRUE(graphics_device_create(graphics_device_test_params(renderer)));  // exists: true at once
    EXPECT_EQ(screen_get_width(), 1280);
    EXPECT_EQ(screen_get_height(), 720);
    EXPECT_TRUE(screen_is_wide());
    EXPECT_FLOAT_EQ(render_get_aspect_ratio(), 16.0f / 9.0f);
    EXPECT_TRUE(game_dynamic_buffers_exist());
    render_set_safe_area(0.9f, 0.9f);
    // 1280 x 720 at 0.9: margins 64 and 36.
    const int32_t expected[RENDER_SAFE_AREA_VALUES] = {64,   36,  1215, 683, 1152, 648, 1152, 648,
                                                       1152, 648, 64,   36,  1215, 683, 1152, 648};
    for (int32_t i = 0; i < RENDER_SAFE_AREA_VALUES; ++i) {
        EXPECT_EQ(render_safe_area_value(i), expected[i]) << i;
    }
}

TEST_F(graphics_device_null, safe_area_fraction_follows_the_aspect_class)
{
    struct row {
        int32_t aspect_class;
        int32_t width;
        int32_t height;
        float fraction;
    };
    const row rows[] = {
        {-1, 1920, 1080, 0.9f},
        {2, 5760, 1080, 0.3f},
        {3, 5760, 1080, 0.3f},
        {0, 2560, 1000, 0.9f / (2560.0f / (1000.0f * 16.0f / 9.0f))},
    };
    for (const row& r : rows) {
        EXPECT_FLOAT_EQ(render_safe_area_horizontal(0.9f, r.aspect_class, r.width, r.height), r.fraction)
            << r.aspect_class;
    }
    // A height of 0 keeps the fraction handed on last.
    render_set_safe_area(0.8f, 0.9f);
    EXPECT_FLOAT_EQ(render_safe_area_horizontal(0.5f, 0, 1920, 0), 0.8f);
}

TEST_F(graphics_device_null, vsync_follows_the_context_once_and_present_values_every_frame)
{
    render_set_vsync(RENDER_VSYNC_GAMEPLAY, false);
    render_set_vsync(RENDER_VSYNC_FRONT_END, true);
    render_set_vsync_context(RENDER_VSYNC_GAMEPLAY);
    vsync_update();
    EXPECT_EQ(manager->vertical_sync, 0);
    render_set_vsync_context(RENDER_VSYNC_FRONT_END);
    vsync_update();
    EXPECT_EQ(manager->vertical_sync, 1);
    // Applied once: a later frame with the same wish leaves the flag alone,
    // but sets the present values again.
    manager->vertical_sync = 7;
    manager->present_setting = 0;
    manager->present_flag = 3;
    vsync_update();
    EXPECT_EQ(manager->vertical_sync, 7);
    EXPECT_EQ(manager->present_setting, 8);
    EXPECT_EQ(manager->present_flag, 0);
}

TEST_F(graphics_device_null, shadow_map_size_from_detail_or_override)
{
    rl_renderer* const r = rl_renderer::instance();
    struct row {
        uint8_t detail;
        int32_t override_size;
        int32_t request;  // 0: none
    };
    const row rows[] = {{0, -1, 0}, {1, -1, 1024}, {2, -1, 2048}, {3, -1, 4096}, {4, -1, 0}, {0, 512, 512}};
    for (const row& w : rows) {
        r->set_shadow_map_size(333);
        render_set_shadow_detail(w.detail);
        render_set_shadow_map_size_override(w.override_size);
        render_shadow_map_size_update();
        int32_t size = 0;
        EXPECT_EQ(render_shadow_map_size_take_request(&size), w.request != 0) << +w.detail;
        EXPECT_EQ(size, w.request) << +w.detail;
    }
    // The size the renderer has already: no request.
    r->set_shadow_map_size(2048);
    render_set_shadow_map_size_override(-1);
    render_set_shadow_detail(2);
    render_shadow_map_size_update();
    int32_t size = 0;
    EXPECT_FALSE(render_shadow_map_size_take_request(&size));
}

TEST_F(graphics_device_null, an_out_of_range_mode_is_refused_and_the_current_one_stays)
{
    int32_t display = 0;
    int32_t mode = 0;
    uint8_t full_screen = 0;
    uint8_t second_flag = 0;
    display_get_current_raw(&display, &mode, &full_screen, &second_flag);
    display_request_mode(display, 5000, 0, 0);
    display_apply_pending();
    EXPECT_TRUE(display_request_failed());
    EXPECT_FALSE(display_is_change_pending());
    int32_t after_display = 0;
    int32_t after_mode = 0;
    uint8_t after_full_screen = 0;
    uint8_t after_second_flag = 0;
    display_get_current_raw(&after_display, &after_mode, &after_full_screen, &after_second_flag);
    EXPECT_EQ(after_mode, mode);
    EXPECT_EQ(after_display, display);
    display_request_mode(9, 0, 0, 0);
    display_apply_pending();
    EXPECT_TRUE(display_request_failed());
    EXPECT_EQ(display_refresh_rounded(60, 0), 0);
    EXPECT_EQ(display_refresh_rounded(59940, 1000), 60);
}

}  // namespace
