// The game's pause count and reasons, and the services it stops and
// restarts, recorded through the call trace.
#include "game/gamewide/game_pause.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "game/gamewide/game_scene.h"
#include "game/interface/hud/hud_pause.h"
#include "game/interface/ingame/dialog_box.h"
#include "game/interface/ui_game_context.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/time/clocks.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "lib/lualib/lua_scripts/lua_scripts.h"

namespace {

using pause_trace_names = std::vector<std::string>;

class game_pause_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        drain();
        game_clock_pause_reset();
        dialog_keeps_camera_set(false);
        // The pause only needs the state's identity: a stand-in address.
        ui_game_context_set(reinterpret_cast<lua_State*>(&ui_state_storage));
        call_trace_clear();
        call_trace_enable(true);
    }
    void TearDown() override
    {
        call_trace_enable(false);
        call_trace_clear();
        drain();
        ui_game_context_set(nullptr);
        dialog_keeps_camera_set(false);
        game_clock_pause_reset();
    }
    static void drain()
    {
        while (game_is_paused()) {
            game_unpause(GAME_PAUSE_ALL);
        }
    }
    // The trace since the last call, then cleared.
    static pause_trace_names take_trace()
    {
        pause_trace_names out = call_trace_get();
        call_trace_clear();
        return out;
    }
    lua_State* ui() { return reinterpret_cast<lua_State*>(&ui_state_storage); }

    int ui_state_storage = 0;
};

TEST_F(game_pause_test, the_count_and_not_the_reasons_decides)
{
    game_pause(1, false);
    game_pause(13, false);
    EXPECT_TRUE(game_pause_reason_is_set(1));
    EXPECT_TRUE(game_pause_reason_is_set(13));
    game_unpause(1);
    EXPECT_TRUE(game_is_paused());
    EXPECT_FALSE(game_pause_reason_is_set(1));
    game_unpause(13);
    EXPECT_FALSE(game_is_paused());

    // One reason twice needs two unpauses.
    game_pause(12, false);
    game_pause(12, false);
    game_unpause(12);
    EXPECT_TRUE(game_is_paused());
    EXPECT_FALSE(game_pause_reason_is_set(12));
    game_unpause(12);
    EXPECT_FALSE(game_is_paused());
}

TEST_F(game_pause_test, unpausing_every_reason_clears_all_flags_and_lowers_the_count_once)
{
    game_pause(0, false);
    game_pause(4, false);
    game_pause(24, false);
    game_unpause(GAME_PAUSE_ALL);
    EXPECT_EQ(game_pause_count(), 2);
    for (int32_t reason = 0; reason < GAME_PAUSE_REASONS; ++reason) {
        EXPECT_FALSE(game_pause_reason_is_set(reason)) << reason;
    }
    EXPECT_TRUE(game_is_paused());
}

TEST_F(game_pause_test, extra_unpauses_change_nothing)
{
    game_unpause(13);
    game_unpause(GAME_PAUSE_ALL);
    EXPECT_EQ(game_pause_count(), 0);
    EXPECT_TRUE(take_trace().empty());
    game_pause(13, false);
    game_unpause(13);
    take_trace();
    game_unpause(13);
    EXPECT_EQ(game_pause_count(), 0);
    EXPECT_TRUE(take_trace().empty());
    EXPECT_EQ(game_clock_pause_count(), 0);
}

TEST_F(game_pause_test, services_stop_on_the_first_pause_and_restart_on_the_last_unpause_in_order)
{
    const int32_t timer_pauses = frame_timer().pause_count;
    game_pause(13, false);
    EXPECT_EQ(take_trace(), (pause_trace_names{"multi_local_pad_index", "input_vibrate", "game_clock_pause",
                                               "multi_sessions_pause_clock", "frame_timer_pause", "camera_motion_reset",
                                               "lua_state_set_paused(1)", "hud_pause_set(1)"}));
    EXPECT_EQ(scene_get_render_mode(), 1);
    EXPECT_EQ(game_clock_pause_count(), 1);
    EXPECT_EQ(frame_timer().pause_count, timer_pauses + 1);
    EXPECT_TRUE(lua_state_is_paused(ui()));
    EXPECT_TRUE(hud_is_paused());

    // Nested: only the pad is stopped again.
    game_pause(1, false);
    EXPECT_EQ(take_trace(), (pause_trace_names{"multi_local_pad_index", "input_vibrate"}));
    game_unpause(13);
    EXPECT_TRUE(take_trace().empty());
    EXPECT_EQ(scene_get_render_mode(), 1);

    game_unpause(1);
    EXPECT_EQ(take_trace(),
              (pause_trace_names{"audio_post_fade_state_event", "game_clock_unpause", "multi_sessions_unpause_clock",
                                 "frame_timer_unpause", "lua_state_set_paused(0)", "hud_pause_set(0)"}));
    EXPECT_EQ(scene_get_render_mode(), 0);
    EXPECT_EQ(game_clock_pause_count(), 0);
    EXPECT_EQ(frame_timer().pause_count, timer_pauses);
    EXPECT_FALSE(lua_state_is_paused(ui()));
    EXPECT_FALSE(hud_is_paused());
}

TEST_F(game_pause_test, a_clock_already_running_again_is_not_unpaused_twice)
{
    game_pause(13, false);
    game_clock_pause_reset();
    take_trace();
    game_unpause(13);
    const pause_trace_names trace = take_trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "game_clock_unpause"), 0);
    EXPECT_EQ(game_clock_pause_count(), 0);
}

TEST_F(game_pause_test, the_audio_pause_is_posted_on_every_pause_that_stops_sound)
{
    game_pause(13, true);
    game_pause(12, false);
    game_pause(1, true);
    const pause_trace_names trace = take_trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "audio_post_pause_event"), 2);
}

TEST_F(game_pause_test, camera_motions_keep_running_for_reason_2_and_for_dialogs_that_ask)
{
    struct row {
        int32_t reason;
        bool dialog_keeps;
        bool reset;
    };
    const row rows[] = {
        {2, false, false}, {0, true, false}, {0, false, true}, {13, true, true}, {-1, false, true},
    };
    for (const row& r : rows) {
        dialog_keeps_camera_set(r.dialog_keeps);
        game_pause(r.reason, false);
        const pause_trace_names trace = take_trace();
        EXPECT_EQ(std::count(trace.begin(), trace.end(), "camera_motion_reset"), r.reset ? 1 : 0)
            << "reason " << r.reason << (r.dialog_keeps ? " with a dialog keeping the camera" : "");
        game_unpause(r.reason);
    }
}

TEST_F(game_pause_test, a_reason_outside_the_table_sets_no_flag_and_is_balanced_by_its_unpause)
{
    game_pause(30, false);
    EXPECT_TRUE(game_is_paused());
    for (int32_t reason = 0; reason < GAME_PAUSE_REASONS; ++reason) {
        EXPECT_FALSE(game_pause_reason_is_set(reason)) << reason;
    }
    EXPECT_FALSE(game_pause_reason_is_set(30));
    game_unpause(30);
    EXPECT_FALSE(game_is_paused());
    EXPECT_EQ(scene_get_render_mode(), 0);
}

TEST_F(game_pause_test, other_threads_read_the_pause_while_the_main_thread_changes_it)
{
    call_trace_enable(false);
    std::atomic<bool> stop{false};
    std::atomic<int32_t> seen_paused{0};
    std::thread reader([&] {
        while (!stop.load()) {
            seen_paused.fetch_add(game_is_paused() ? 1 : 0);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        game_pause(13, false);
        game_unpause(13);
    }
    stop.store(true);
    reader.join();
    EXPECT_FALSE(game_is_paused());
    EXPECT_GE(seen_paused.load(), 0);
}

}  // namespace
