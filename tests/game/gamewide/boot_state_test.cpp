// The boot state's enter and exit as whole sequences, each in a child process
// (a boot ends the process on a quit): the order of the calls, a missing boot
// archive, and a quit inside the gameplay start-up, which stops at the next
// quit check, never pushes the title and ends through the shutdown with 0.
#include "game/gamewide/boot_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "game/gamesave/gamesave_flow.h"
#include "game/gamewide/boot_golden.h"
#include "game/gamewide/boot_render.h"
#include "game/gamewide/game_leave.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/graphics_device_test_params.h"
#include "game/gamewide/packfile_table.h"
#include "game/gamewide/render_settings.h"
#include "game/gamewide/startup_steps.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/threads/thread.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "platform/os/os.h"
#include "support/packfile_dir.h"

namespace {

using bs_names = std::vector<std::string>;

// The whole boot's calls: the enter's list with the gameplay start-up's in
// its place, up to `end` of the enter's own names.
bs_names bs_boot_golden()
{
    bs_names names;
    for (const std::string& name : boot_golden("boot_state_enter.txt")) {
        names.push_back(name);
        if (name == "gameplay_startup") {
            const bs_names gameplay = boot_golden("gameplay_startup.txt");
            names.insert(names.end(), gameplay.begin(), gameplay.end());
        }
    }
    return names;
}

// The child writes its call trace here when it ends.
std::string g_bs_trace_path;

void bs_write_trace(uint32_t /*position*/)
{
    std::ofstream out(g_bs_trace_path, std::ios::trunc);
    for (const std::string& name : call_trace_get_steps()) {
        out << name << '\n';
    }
}

bs_names bs_read_trace()
{
    std::ifstream in(g_bs_trace_path);
    bs_names names;
    EXPECT_TRUE(in.good()) << g_bs_trace_path;
    std::string line;
    while (std::getline(in, line)) {
        names.push_back(line);
    }
    in.close();
    std::remove(g_bs_trace_path.c_str());
    return names;
}

size_t g_bs_quit_after = SIZE_MAX;
void bs_observe(size_t index, bool check)
{
    if (!check && index == g_bs_quit_after) {
        game_request_quit();
    }
}

class boot_state_test : public packfile_dir_test {
public:
    boot_state_test() : renderer(graphics_device_test_renderer_options()) {}
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        packfile_dir_test::SetUp();
        // Beside the folder, not in it: the child's folder has a name of its
        // own.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        g_bs_trace_path = ::testing::TempDir() + "skyline_boot_trace_" + info->name() + ".txt";
        std::remove(g_bs_trace_path.c_str());
    }

    // In the child: the device, the boot state registered as the program
    // does, the trace written at exit; the gameplay start-up's own steps
    // only noted (they are checked on their own).
    void child_start()
    {
        render_settings_reset();
        if (!graphics_device_create(graphics_device_test_params(renderer, 320, 180)) || !game_scene_create()) {
            std::_Exit(3);
        }
        thread_table_init(nullptr, nullptr);
        game_state_reset();
        game_quit_clear();
        boot_shared_reset();
        game_state_callbacks boot{};
        boot.enter = boot_state_enter;
        boot.exit = boot_state_exit;
        boot.always_update = boot_state_always_update;
        game_state_register(GAME_STATE_BOOT, boot, false);
        startup_steps_set_test_mode(bs_observe, true);
        os_register_exit_hook(bs_write_trace);
        call_trace_clear();
        call_trace_enable(true);
    }

    void write_archives_except(const std::string& missing) const
    {
        for (uint32_t i = 0; i < PACKFILE_TABLE_COUNT; ++i) {
            const std::string name = packfile_table_entries()[i].name;
            if (name != missing) {
                const std::string text = "contents of " + name;
                write_archive("cache/" + name + ".qpf_pc", {{name + ".txt", {text.begin(), text.end()}}});
            }
        }
    }

    rl_test_renderer renderer;
};

TEST_F(boot_state_test, boot_runs_every_step_in_order_and_queues_the_title)
{
    write_archives_except("");
    EXPECT_EXIT(
        {
            child_start();
            boot_state_enter(GAME_STATE_NONE);
            if (game_state_get_queued_top() != GAME_STATE_TITLE || !boot_flag_get(BOOT_FLAG_RENDER_DONE)) {
                std::_Exit(4);
            }
            os_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(bs_read_trace(), bs_boot_golden());
}

TEST_F(boot_state_test, exit_shuts_down_in_order_after_a_boot_that_never_ran)
{
    EXPECT_EXIT(
        {
            child_start();
            boot_state_exit(GAME_STATE_NONE);
            os_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(bs_read_trace(), boot_golden("boot_state_exit.txt"));
}

TEST_F(boot_state_test, missing_boot_archive_ends_the_boot_with_0_before_the_interface)
{
    write_archives_except("interface");
    EXPECT_EXIT(
        {
            child_start();
            boot_state_enter(GAME_STATE_NONE);
            std::_Exit(5);  // the boot must not come back
        },
        ::testing::ExitedWithCode(0), "");
    bs_names expected;
    for (const std::string& name : boot_golden("boot_state_enter.txt")) {
        expected.push_back(name);
        if (name == "packfile_table_mount_boot") {
            break;
        }
    }
    const bs_names shutdown = boot_golden("boot_state_exit.txt");
    expected.insert(expected.end(), shutdown.begin(), shutdown.end());
    EXPECT_EQ(bs_read_trace(), expected);
}

// The gameplay start-up calling every service for real, as the game does,
// over a content folder with every archive: it runs through without a quit
// and in its order. The user's folders point into the content folder.
TEST_F(boot_state_test, gameplay_start_up_runs_its_services_for_real)
{
    write_archives_except("");
    const std::string home = root.string();
    EXPECT_EXIT(
        {
            setenv("XDG_DATA_HOME", home.c_str(), 1);
            setenv("XDG_CONFIG_HOME", home.c_str(), 1);
            child_start();
            startup_steps_set_test_mode(nullptr, false);
            if (!packfile_table_mount_startup() || !packfile_table_mount_boot()) {
                std::_Exit(6);
            }
            gameplay_startup();
            if (game_quit_requested() || !boot_flag_get(BOOT_FLAG_STARTUP_COMPLETE)) {
                std::_Exit(7);
            }
            os_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(bs_read_trace(), boot_golden("gameplay_startup.txt"));
}

// A quit inside gameplay step k: the start-up stops at its next check, the
// loading-screen thread ends before the shutdown runs, the title is never
// queued and the process ends with 0. (One death test per test: code after
// one runs in the child of the next.)
void bs_quit_inside_gameplay_step(boot_state_test& test, size_t step)
{
    test.write_archives_except("");
    g_bs_quit_after = step - 1;
    EXPECT_EXIT(
        {
            test.child_start();
            boot_state_enter(GAME_STATE_NONE);
            std::_Exit(5);
        },
        ::testing::ExitedWithCode(0), "");
    g_bs_quit_after = SIZE_MAX;
    const bs_names boot = bs_boot_golden();
    const bs_names shutdown = boot_golden("boot_state_exit.txt");
    const bs_names trace = bs_read_trace();
    ASSERT_GE(trace.size(), shutdown.size());
    const bs_names ran(trace.begin(), trace.end() - static_cast<std::ptrdiff_t>(shutdown.size()));
    const bs_names tail(trace.end() - static_cast<std::ptrdiff_t>(shutdown.size()), trace.end());
    EXPECT_EQ(tail, shutdown);
    // What ran is the boot's list up to a point of the gameplay start-up at
    // or after step k.
    ASSERT_LE(ran.size(), boot.size());
    EXPECT_EQ(ran, bs_names(boot.begin(), boot.begin() + static_cast<std::ptrdiff_t>(ran.size())));
    const auto gameplay_at =
        static_cast<size_t>(std::find(boot.begin(), boot.end(), "gameplay_startup") - boot.begin());
    EXPECT_GE(ran.size(), gameplay_at + 1 + step);
    EXPECT_LE(ran.size(), gameplay_at + 1 + 168);
    EXPECT_EQ(std::find(ran.begin(), ran.end(), "game_state_push"), ran.end());
}

TEST_F(boot_state_test, quit_inside_the_first_gameplay_step_ends_through_the_shutdown)
{
    bs_quit_inside_gameplay_step(*this, 1);
}

TEST_F(boot_state_test, quit_inside_a_middle_gameplay_step_ends_through_the_shutdown)
{
    bs_quit_inside_gameplay_step(*this, 90);
}

TEST_F(boot_state_test, quit_inside_the_last_gameplay_step_ends_through_the_shutdown)
{
    bs_quit_inside_gameplay_step(*this, 168);
}

// Leaving after a dialog's instant fade: the leave waits for the save that
// is with the writer, polling it every 5 ms, before it leaves the co-op game
// and requests the leave; without a save it does not sleep at all.
std::vector<uint32_t> g_bs_leave_sleeps;
uint32_t bs_leave_now()
{
    return 0;
}
void bs_leave_sleep(uint32_t ms)
{
    g_bs_leave_sleeps.push_back(ms);
}

TEST(boot_state_leave, leave_after_fade_waits_for_the_save_in_5_ms_polls)
{
    for (const int32_t steps : {0, 3}) {
        SCOPED_TRACE(steps);
        game_state_reset();
        game_leave_clear();
        game_transition_set(GAME_TRANSITION_LEAVE, false);
        g_bs_leave_sleeps.clear();
        gamesave_set_in_flight_steps(steps);
        boot_set_clock(bs_leave_now, bs_leave_sleep);
        call_trace_clear();
        call_trace_enable(true);
        game_leave_after_fade();
        call_trace_enable(false);
        boot_set_clock(nullptr, nullptr);

        bs_names expected = {"game_transition_set"};
        expected.insert(expected.end(), static_cast<size_t>(steps), "gamesave_update");
        expected.insert(expected.end(), {"coop_session_leave", "game_request_leave", "audio_leave_game_event"});
        EXPECT_EQ(call_trace_get_steps(), expected);
        EXPECT_EQ(g_bs_leave_sleeps, std::vector<uint32_t>(static_cast<size_t>(steps), GAME_LEAVE_SAVE_POLL_MS));
        EXPECT_FALSE(gamesave_is_in_flight());
        EXPECT_TRUE(game_leave_requested());
        EXPECT_TRUE(game_transition_pending());
    }
    call_trace_clear();
    game_leave_clear();
    game_transition_set(GAME_TRANSITION_LEAVE, false);
    game_state_reset();
}

}  // namespace
