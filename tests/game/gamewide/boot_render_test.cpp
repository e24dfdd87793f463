// The boot's loading screen on the null device: the pulse throttle, the
// hand-shake between the main thread and "Boot_render", the legal-screen
// machine and the save warning, all on a fake clock. A wait that does not end
// fails the test instead of hanging it.
#include "game/gamewide/boot_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "game/gamewide/boot_state.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/graphics_device_test_params.h"
#include "game/gamewide/render_frame.h"
#include "game/gamewide/render_settings.h"
#include "game/interface/ui_project.h"
#include "lib/interfacelib/kael_screen.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/threads/thread.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_test_renderer.h"
#include "platform/os/os.h"

namespace {

// The fake boot clock: it moves only when a sleep asks it to or a test
// advances it. The sleeps of "Boot_render" are recorded as the clock's value
// when each ends.
std::atomic<uint32_t> g_br_now{1000};
os_critical_section g_br_lock;
std::vector<uint32_t> g_br_pass_ends;
std::atomic<uint64_t> g_br_main_thread{0};

uint32_t br_now()
{
    return g_br_now.load();
}

void br_sleep(uint32_t ms)
{
    const uint32_t end = g_br_now.fetch_add(ms) + ms;
    if (os_thread_current_id() != g_br_main_thread.load()) {
        os_critical_section_scope hold(g_br_lock);
        g_br_pass_ends.push_back(end);
    }
    std::this_thread::yield();
}

// Ends the process with a failure when a wait has not ended in time.
class br_watchdog {
public:
    explicit br_watchdog(const char* what) : m_what(what), m_thread([this] { run(); }) {}
    ~br_watchdog()
    {
        m_done.store(true);
        m_thread.join();
    }

private:
    void run()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!m_done.load()) {
            if (std::chrono::steady_clock::now() > limit) {
                std::fprintf(stderr, "boot render test: %s did not end (deadlock)\n", m_what);
                std::_Exit(1);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    const char* m_what;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

int32_t g_br_status[2] = {STREAM2_STATUS_LOADED, STREAM2_STATUS_LOADED};
int32_t br_status(int32_t index)
{
    return g_br_status[index];
}

class boot_render_test : public ::testing::Test {
protected:
    boot_render_test() : renderer(graphics_device_test_renderer_options()) {}
    void SetUp() override
    {
        render_settings_reset();
        ASSERT_TRUE(graphics_device_create(graphics_device_test_params(renderer, 320, 180)));
        ASSERT_TRUE(game_scene_create());
        thread_table_init(nullptr, nullptr);
        boot_shared_reset();
        ui_function_calls_clear();
        g_br_now.store(1000);
        g_br_pass_ends.clear();
        g_br_main_thread.store(os_thread_current_id());
        boot_set_clock(br_now, br_sleep);
        call_trace_clear();
        call_trace_enable(true);
    }
    void TearDown() override
    {
        call_trace_enable(false);
        call_trace_clear();
        boot_set_clock(nullptr, nullptr);
        boot_shared_reset();
        game_scene_destroy();
        graphics_device_shutdown();
    }

    static int pulses()
    {
        const std::vector<std::string> trace = call_trace_get();
        return static_cast<int>(std::count(trace.begin(), trace.end(), "loading_pulse"));
    }

    rl_test_renderer renderer;
};

TEST_F(boot_render_test, a_pulse_within_10_ms_of_the_last_does_nothing)
{
    loading_pulse();
    loading_pulse();
    EXPECT_EQ(pulses(), 1);
    g_br_now.fetch_add(9);
    loading_pulse();
    EXPECT_EQ(pulses(), 1);
    g_br_now.fetch_add(1);
    loading_pulse();
    EXPECT_EQ(pulses(), 2);
}

// Pulses while "Boot_render" draws each complete (the main thread gets the
// context between two of its passes); once the boot is finished the thread
// reports the full progress and ends; no pass took less than 30 ms. At its
// start it gave the UI the screen's size.
TEST_F(boot_render_test, pulses_complete_while_boot_render_runs_and_it_ends_after_the_boot)
{
    br_watchdog watchdog("the boot render hand-shake");
    boot_progress_set(0.05f);
    kael_set_screen_size(1, 1);
    ASSERT_TRUE(boot_render_start());
    while (!boot_flag_get(BOOT_FLAG_RENDER_RUNNING)) {
        std::this_thread::yield();
    }
    for (int i = 0; i < 20; ++i) {
        g_br_now.fetch_add(10);
        loading_pulse();
        boot_progress_set(0.05f * static_cast<float>(i + 2));
    }
    EXPECT_EQ(pulses(), 20);
    boot_render_finish();
    boot_render_close();
    EXPECT_TRUE(boot_flag_get(BOOT_FLAG_RENDER_DONE));
    EXPECT_FALSE(boot_flag_get(BOOT_FLAG_RENDER_RUNNING));
    EXPECT_EQ(kael_screen_size_get()->width, screen_get_width());
    EXPECT_EQ(kael_screen_size_get()->height, screen_get_height());
    float reported = 0.0f;
    EXPECT_TRUE(ui_function_last_value("Main_menu_gameboot_complete", &reported));
    EXPECT_EQ(reported, 1.0f);
}

TEST_F(boot_render_test, no_pass_is_shorter_than_30_ms)
{
    br_watchdog watchdog("the boot render passes");
    ASSERT_TRUE(boot_render_start());
    while (!boot_flag_get(BOOT_FLAG_RENDER_RUNNING)) {
        std::this_thread::yield();
    }
    for (;;) {
        {
            os_critical_section_scope hold(g_br_lock);
            if (g_br_pass_ends.size() >= 5) {
                break;
            }
        }
        std::this_thread::yield();
    }
    boot_render_finish();
    boot_render_close();
    os_critical_section_scope hold(g_br_lock);
    for (size_t i = 1; i < g_br_pass_ends.size(); ++i) {
        EXPECT_GE(g_br_pass_ends[i] - g_br_pass_ends[i - 1], 30u) << i;
    }
}

// The machine on the test thread, holding the immediate context as
// "Boot_render" does: one screen goes 0 to 6, its hold waits for the UI
// past its 2,500 ms, and the save warning stays up 5,000 ms after it.
TEST_F(boot_render_test, one_legal_screen_runs_through_every_state)
{
    render_thread_init();
    rl_take_immediate_context();
    legal_screens_set_test_source(1, br_status);
    const auto step = [](uint32_t advance) {
        g_br_now.fetch_add(advance);
        legal_screens_update(320, 180);
        return legal_screens_state();
    };
    EXPECT_EQ(step(0), 1);
    EXPECT_EQ(step(0), 2);
    EXPECT_EQ(step(999), 2);
    EXPECT_EQ(step(1), 3);
    EXPECT_EQ(step(2500), 3);  // the UI is not ready yet
    EXPECT_EQ(step(10000), 3);
    boot_flag_set(BOOT_FLAG_UI_READY, true);
    EXPECT_EQ(step(0), 4);
    EXPECT_EQ(step(999), 4);
    EXPECT_EQ(step(1), 5);
    EXPECT_FALSE(save_warning_active());
    EXPECT_EQ(step(0), 6);
    EXPECT_TRUE(save_warning_active());
    g_br_now.fetch_add(4999);
    EXPECT_TRUE(save_warning_active());
    g_br_now.fetch_add(1);
    EXPECT_FALSE(save_warning_active());
    EXPECT_EQ(step(0), 6);
    rl_release_immediate_context();
    render_thread_shutdown();
}

TEST_F(boot_render_test, missing_or_failed_screens_are_skipped)
{
    render_thread_init();
    rl_take_immediate_context();
    const struct {
        int32_t first;
        int32_t second;
        int32_t count;
        int32_t after_two_steps;
    } cases[] = {
        {STREAM2_STATUS_FAILED, STREAM2_STATUS_LOADED, 1, 6},   // the only screen failed
        {STREAM2_STATUS_FAILED, STREAM2_STATUS_LOADED, 2, 1},   // the next one is shown
        {STREAM2_STATUS_LOADING, STREAM2_STATUS_LOADED, 1, 0},  // still loading: waits
        {STREAM2_STATUS_NOT_LOADED, STREAM2_STATUS_LOADED, 1, 0},
    };
    for (const auto& c : cases) {
        boot_shared_reset();
        g_br_status[0] = c.first;
        g_br_status[1] = c.second;
        legal_screens_set_test_source(c.count, br_status);
        legal_screens_update(320, 180);
        legal_screens_update(320, 180);
        EXPECT_EQ(legal_screens_state(), c.after_two_steps) << c.first << " " << c.count;
        EXPECT_FALSE(save_warning_active());
    }
    g_br_status[0] = g_br_status[1] = STREAM2_STATUS_LOADED;
    rl_release_immediate_context();
    render_thread_shutdown();
}

}  // namespace
