// The main initialisation: its steps in order with the real sample content
// and a window on the GL backend, a quit requested before it stopping at its
// first check, and the resolution options by table. game_init runs once a
// process, so each run happens in a child process.
#include "game/gamewide/game_init.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/gamewide/game_state.h"
#include "game/interface/display_settings.h"
#include "lib/jolib/util/console/program_options.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "platform/gpu/null/gpu_null.h"
#include "platform/window/window.h"

namespace {

// The child's verdict: 0 when the steps noted are exactly `want`.
[[noreturn]] void game_init_test_finish(const std::vector<std::string>& want)
{
    const std::vector<std::string> got = call_trace_get_steps();
    if (got != want) {
        for (size_t i = 0; i < got.size() || i < want.size(); ++i) {
            std::fprintf(stderr, "%2zu %-32s %s\n", i, i < got.size() ? got[i].c_str() : "-",
                         i < want.size() ? want[i].c_str() : "-");
        }
        _exit(1);
    }
    _exit(0);
}

void game_init_test_enter_content()
{
    if (chdir(SKYLINE_CONTENT_DIR) != 0) {
        _exit(2);
    }
    call_trace_clear();
    call_trace_enable(true);
}

TEST(game_init_test, runs_its_steps_in_order_with_a_quit_check_between_the_groups)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Transcribed once from the order of the main initialisation; the quit
    // checks are its steps 8, 13, 19, 29, 31 and 33.
    const std::vector<std::string> all = {"online_login_set",
                                          "os_timer_init",
                                          "memory_create_core_pools",
                                          "display_ini_read",
                                          "resolution_options",
                                          "render_set_aspect_ratio",
                                          "jolib_init",
                                          "game_quit_requested",
                                          "cfile_add_search_path",
                                          "cfile_init",
                                          "install_progress_init",
                                          "packfile_table_mount_startup",
                                          "game_quit_requested",
                                          "xml_set_allocator",
                                          "thread_set_scratch_pool",
                                          "os_window_setup",
                                          "render_settings_push_startup",
                                          "graphics_device_create",
                                          "game_quit_requested",
                                          "physics_set_step",
                                          "render_set_safe_area",
                                          "loading_pulse",
                                          "console_init",
                                          "memory_create_game_pools",
                                          "loading_pulse",
                                          "pregame_memory_lock",
                                          "loading_pulse",
                                          "bmpman_init",
                                          "frame_timer_reset",
                                          "input_init",
                                          "loading_pulse",
                                          "game_quit_requested",
                                          "multi_core_start",
                                          "game_quit_requested",
                                          "loading_pulse",
                                          "content_packages_init",
                                          "game_quit_requested",
                                          "loading_pulse",
                                          "game_state_reset",
                                          "io_system_start",
                                          "stream2_init",
                                          "loading_pulse",
                                          "game_stream_types_register",
                                          "loading_pulse",
                                          "game_audio_init",
                                          "video_set_sound_system",
                                          "video_state_register",
                                          "loading_pulse"};
    EXPECT_EXIT(
        {
            game_init_test_enter_content();
            game_init();
            if (game_quit_requested() || os_get_main_window() == nullptr) {
                _exit(3);
            }
            game_init_test_finish(all);
        },
        ::testing::ExitedWithCode(0), "");

    // A quit requested before it: nothing after the first check.
    const std::vector<std::string> first(all.begin(), all.begin() + 8);
    EXPECT_EXIT(
        {
            game_init_test_enter_content();
            game_request_quit();
            game_init();
            game_init_test_finish(first);
        },
        ::testing::ExitedWithCode(0), "");
}

// The tables' start-up pool lies on top of the pregame locks until the
// gameplay start-up gives it back; giving it back twice releases nothing
// else.
TEST(game_init_test, the_xml_startup_pool_is_given_back_once)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            game_init_test_enter_content();
            game_init();
            const int32_t depth = pregame_memory_depth();
            if (game_xml_startup_pool() == nullptr || depth < 1) {
                _exit(3);
            }
            game_xml_startup_release();
            game_xml_startup_release();
            _exit(game_xml_startup_pool() == nullptr && pregame_memory_depth() == depth - 1 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(game_init_test, a_missing_start_up_archive_stops_at_the_next_check_and_names_it)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // An empty folder: no cache/startup.qpf_pc.
            char folder[] = "/tmp/skyline_game_init_XXXXXX";
            if (mkdtemp(folder) == nullptr || chdir(folder) != 0) {
                _exit(2);
            }
            debug_register_stderr_sink();
            call_trace_enable(true);
            game_init();
            const std::vector<std::string> steps = call_trace_get_steps();
            rmdir(folder);
            _exit(game_quit_requested() && steps.size() == 13 && steps.back() == "game_quit_requested" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "startup\\.qpf_pc");
}

TEST(game_init_test, a_graphics_device_failure_shows_one_box_and_ends_with_0)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            game_init_test_enter_content();
            gpu::NullPlatform platform;
            platform.fail_device_creation(true);
            rl_gpu_platform_set(&platform);
            os_message_box_record_start(true);
            game_init();
            os_message_box_record last{};
            const int32_t boxes = os_message_box_recorded(&last);
            const std::vector<std::string> steps = call_trace_get_steps();
            // Stopped at the quit check right after the device's step.
            const bool stopped = steps.size() == 19 && steps[17] == "graphics_device_create";
            if (!game_quit_requested() || boxes != 1 || std::string(last.title) != "Graphics Error" ||
                std::string(last.text) != "Failed to create graphics device" ||
                last.buttons != os_message_box_buttons::yes_no_cancel || !stopped) {
                _exit(1);
            }
            game_shutdown();  // the program's path: ends the process with 0
        },
        ::testing::ExitedWithCode(0), "");
}

// The resolution and aspect options, as the command line leaves them.
struct game_init_options_case {
    const char* name;
    std::vector<cmdline_option*> given;
    int32_t width;
    int32_t height;
    float aspect;
    bool wide;
};

TEST(game_init_test, resolution_options_take_the_first_match_and_the_aspect)
{
    display_settings file;
    file.width = 1600;
    file.height = 1000;
    file.full_screen = 0;
    const std::vector<game_init_options_case> cases = {
        {"none", {}, 1600, 1000, 1.6f, true},
        {"480p and widescreen", {&cmdline_opt_480p, &cmdline_opt_widescreen}, 640, 480, 16.0f / 9.0f, true},
        {"480p alone", {&cmdline_opt_480p}, 640, 480, 4.0f / 3.0f, false},
        {"720p and 1080p", {&cmdline_opt_720p, &cmdline_opt_1080p}, 1280, 720, 16.0f / 9.0f, true},
        {"1080p and 640p", {&cmdline_opt_1080p, &cmdline_opt_640p}, 1920, 1080, 16.0f / 9.0f, true},
        {"640p", {&cmdline_opt_640p}, 960, 640, 1.5f, true},
    };
    for (const game_init_options_case& c : cases) {
        for (cmdline_option* o : c.given) {
            o->flags |= CMDLINE_PRESENT;
        }
        const game_startup_display d = game_startup_display_from(file);
        for (cmdline_option* o : c.given) {
            o->flags &= ~CMDLINE_PRESENT;
        }
        EXPECT_EQ(d.width, c.width) << c.name;
        EXPECT_EQ(d.height, c.height) << c.name;
        EXPECT_FLOAT_EQ(d.aspect_ratio, c.aspect) << c.name;
        EXPECT_EQ(d.wide_screen, c.wide) << c.name;
        EXPECT_FALSE(d.full_screen) << c.name;
    }
    cmdline_opt_fullscreen.flags |= CMDLINE_PRESENT;
    EXPECT_TRUE(game_startup_display_from(file).full_screen) << "-fullscreen forces full screen";
    cmdline_opt_fullscreen.flags &= ~CMDLINE_PRESENT;
}

}  // namespace
