#include "game/gamewide/gameplay_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/gamewide/cutscene/cutscene.h"
#include "game/gamewide/game_pause.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/gameplay_driver.h"
#include "game/gamewide/gameplay_respawn.h"
#include "game/gamewide/golden_list.h"
#include "game/gamewide/render_settings.h"
#include "game/interface/ingame/ingame_update.h"
#include "game/objects/humans/player_access.h"
#include "game/objects/object_placeholders.h"
#include "game/objects/object_test_world.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/time/clocks.h"
#include "lib/jolib/util/time/frame_timer.h"

namespace {

using gameplay_trace = std::vector<std::string>;

// The golden list `file` of this folder's gameplay_state/: untagged lines,
// and the tagged lines whose tag is in `tags`.
gameplay_trace gameplay_golden(const char* file, const std::set<std::string>& tags = {})
{
    std::map<std::string, int> repeats;
    for (const std::string& tag : tags) {
        repeats[tag] = 1;
    }
    return golden_list_read(golden_list_folder(__FILE__) + "/gameplay_state/" + file, repeats);
}

gameplay_trace gameplay_take_steps()
{
    gameplay_trace steps = call_trace_get_steps();
    call_trace_clear();
    return steps;
}

// The neighbouring states note their callbacks in the trace, so their order
// against the in-game state's own steps shows.
template <int ID>
struct gameplay_neighbour {
    static void enter(int32_t) { call_trace_note_step(name("enter").c_str()); }
    static void exit(int32_t) { call_trace_note_step(name("exit").c_str()); }
    static void update() { call_trace_note_step(name("update").c_str()); }
    static void frame() { call_trace_note_step(name("frame").c_str()); }
    static std::string name(const char* what) { return std::string(what) + std::to_string(ID); }
    static void register_as(bool overlay)
    {
        game_state_callbacks callbacks{};
        callbacks.enter = enter;
        callbacks.exit = exit;
        callbacks.update = update;
        callbacks.frame = frame;
        game_state_register(static_cast<game_state_id>(ID), callbacks, overlay);
    }
};

class gameplay_state_test : public object_test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        game_state_reset();
        gameplay_state_register();
        gameplay_neighbour<1>::register_as(false);
        gameplay_neighbour<2>::register_as(false);
        gameplay_neighbour<4>::register_as(false);
        gameplay_neighbour<6>::register_as(true);
        gameplay_neighbour<7>::register_as(true);
        gameplay_neighbour<8>::register_as(true);
        gameplay_neighbour<9>::register_as(true);
        gameplay_driver_reset();
        call_trace_clear();
        call_trace_enable(true);
    }
    void TearDown() override
    {
        call_trace_enable(false);
        call_trace_clear();
        game_state_reset();
        cutscene_set_playback_state(false, false);
        cutscene_set_object_state({});
        completion_screens_set_state(false, false);
        player_set_local(nullptr);
        while (game_is_paused()) {
            game_unpause(GAME_PAUSE_ALL);
        }
        gameplay_respawn_reset();
        frame_timer_reset();
        world_fixture::TearDown();
    }

    // Applies the queued changes and runs one pass of updates, then one of
    // frame callbacks.
    static void pass()
    {
        game_state_process(0);
        game_state_process(1);
    }

    // The trace reduced to the neighbours' callbacks and one distinctive
    // step of each of the in-game state's callbacks.
    static gameplay_trace callbacks_only(const gameplay_trace& steps)
    {
        static const std::map<std::string, std::string> renamed = {{"dof_situation_clear", "enter5"},
                                                                   {"gameplay_driver", "update5"},
                                                                   {"coop_clip_recorder_frame", "frame5"},
                                                                   {"coop_game_leaving", "exit5"}};
        gameplay_trace out;
        for (const std::string& step : steps) {
            const auto mark = renamed.find(step);
            if (mark != renamed.end()) {
                out.push_back(mark->second);
            } else if (!step.empty() && step.back() >= '0' && step.back() <= '9' &&
                       (step.rfind("enter", 0) == 0 || step.rfind("exit", 0) == 0 || step.rfind("update", 0) == 0 ||
                        step.rfind("frame", 0) == 0)) {
                out.push_back(step);
            }
        }
        return out;
    }
};

TEST_F(gameplay_state_test, the_in_game_state_runs_its_callbacks_in_order_on_the_real_stack)
{
    game_state_push(GAME_STATE_BOOT);
    pass();
    game_state_push(GAME_STATE_CITY_LOAD);
    pass();
    game_state_pop_until_push(GAME_STATE_BOOT, GAME_STATE_IN_GAME);
    frame_timer_set_clamp(0.001f, 0.5f);
    render_set_vsync_context(1);
    pass();
    EXPECT_EQ(render_get_vsync_context(), 0);
    float minimum = 0.0f;
    float maximum = 0.0f;
    frame_timer_get_clamp(&minimum, &maximum);
    EXPECT_FLOAT_EQ(minimum, 1.0f / 120.0f);
    EXPECT_FLOAT_EQ(maximum, 0.05f);

    game_state_push(GAME_STATE_INGAME_MENU);
    pass();
    game_state_pop();
    pass();
    EXPECT_EQ(callbacks_only(gameplay_take_steps()),
              (gameplay_trace{"enter1", "update1", "frame1", "enter4",  "update4", "frame1",  "frame4",  "exit4",
                              "enter5", "update5", "frame1", "frame5",  "enter6",  "update5", "update6", "frame1",
                              "frame5", "frame6",  "exit6",  "update5", "frame1",  "frame5"}));

    // Leaving for a state other than the title: paused three times, the exit
    // unpauses fully and restores the default clamp and vsync context.
    game_pause(GAME_PAUSE_DIALOG, false);
    game_pause(GAME_PAUSE_KEEP_CAMERA, false);
    game_pause(13, false);
    game_state_pop();
    game_state_process(0);
    const gameplay_trace exit_steps = gameplay_take_steps();
    EXPECT_FALSE(game_is_paused());
    EXPECT_EQ(std::count(exit_steps.begin(), exit_steps.end(), "game_unpause"), 3);
    EXPECT_EQ(std::count(exit_steps.begin(), exit_steps.end(), "Pause_menu_save_for_server_drop"), 0);
    EXPECT_EQ(render_get_vsync_context(), 2);
    frame_timer_get_clamp(&minimum, &maximum);
    EXPECT_FLOAT_EQ(minimum, 1.0f / 120.0f);
    EXPECT_FLOAT_EQ(maximum, 0.0666666f);
    EXPECT_FALSE(gameplay_state_leaving());
    EXPECT_FALSE(gameplay_state_next_is_city_load());
}

TEST_F(gameplay_state_test, leaving_for_the_title_asks_the_pause_menu_to_save_and_for_the_city_load_remembers_it)
{
    game_state_push(GAME_STATE_TITLE);
    game_state_push(GAME_STATE_IN_GAME);
    pass();
    call_trace_clear();
    game_state_pop();
    game_state_process(0);
    const gameplay_trace to_title = gameplay_take_steps();
    EXPECT_EQ(std::count(to_title.begin(), to_title.end(), "Pause_menu_save_for_server_drop"), 1);
    EXPECT_EQ(std::count(to_title.begin(), to_title.end(), "multi_session_next_state"), 0);

    game_state_push(GAME_STATE_CITY_LOAD);
    game_state_push(GAME_STATE_IN_GAME);
    pass();
    call_trace_clear();
    game_state_pop();
    game_state_process(0);
    const gameplay_trace to_load = gameplay_take_steps();
    EXPECT_EQ(std::count(to_load.begin(), to_load.end(), "Pause_menu_save_for_server_drop"), 0);
    EXPECT_EQ(std::count(to_load.begin(), to_load.end(), "multi_session_next_state"), 1);
    EXPECT_TRUE(gameplay_state_next_is_city_load());
}

TEST_F(gameplay_state_test, the_driver_runs_its_list_by_pause_cutscene_and_completion_screen)
{
    struct driver_case {
        const char* name;
        bool paused;
        bool cutscene;
        bool completion;
        bool rewards_pending;
        std::set<std::string> tags;
    };
    const driver_case cases[] = {
        {"unpaused", false, false, false, false, {"unpaused", "camera", "marks", "ai_idle"}},
        {"unpaused, cutscene playing", false, true, false, false, {"unpaused", "playing", "marks"}},
        {"unpaused, cutscene and completion screen",
         false,
         true,
         true,
         false,
         {"unpaused", "playing", "camera", "marks"}},
        {"unpaused, completion screen", false, false, true, false, {"unpaused", "camera", "marks", "ai_idle"}},
        {"paused", true, false, false, false, {"paused"}},
        {"paused, cutscene playing", true, true, false, false, {"paused"}},
        {"paused, completion screen", true, false, true, false, {"paused", "completion"}},
        {"paused, completion screen, rewards queued", true, false, true, true, {"paused"}},
    };
    for (const driver_case& c : cases) {
        SCOPED_TRACE(c.name);
        gameplay_driver_reset();
        cutscene_set_playback_state(c.cutscene, c.cutscene);
        cutscene_set_object_state({c.cutscene, nullptr, true});
        completion_screens_set_state(c.completion, c.rewards_pending);
        if (c.paused) {
            game_pause(GAME_PAUSE_DIALOG, false);
        }
        call_trace_clear();
        gameplay_driver();
        EXPECT_EQ(gameplay_take_steps(), gameplay_golden("gameplay_driver.txt", c.tags));
        if (c.paused) {
            game_unpause(GAME_PAUSE_DIALOG);
        }
    }
}

TEST_F(gameplay_state_test, the_weapon_marks_clear_once_per_two_seconds_of_game_time)
{
    // Passes of 250 ms over 6 s of game time: the first pass and one every
    // 2,000 ms after it; paused passes move no game time and clear nothing.
    int32_t clears = 0;
    for (int32_t pass_index = 0; pass_index < 24; ++pass_index) {
        if (pass_index == 10) {
            game_pause(GAME_PAUSE_DIALOG, false);
        }
        if (pass_index == 14) {
            game_unpause(GAME_PAUSE_DIALOG);
        }
        call_trace_clear();
        gameplay_driver();
        const gameplay_trace steps = gameplay_take_steps();
        clears += static_cast<int32_t>(std::count(steps.begin(), steps.end(), "inventory_weapon_marks_clear"));
        clocks_advance(250.0f);
    }
    // Unpaused game time covered: 20 passes x 250 ms = 5,000 ms: marks at 0,
    // 2,000 and 4,000 ms.
    EXPECT_EQ(clears, 3);
}

TEST_F(gameplay_state_test, the_frame_callback_runs_its_list_and_returns_at_once_over_video_teleport_and_pause)
{
    game_state_push(GAME_STATE_IN_GAME);
    game_state_process(0);
    call_trace_clear();
    gameplay_state_frame();
    EXPECT_EQ(gameplay_take_steps(), gameplay_golden("gameplay_state_frame.txt", {"in_game"}));

    game_state_push(GAME_STATE_INGAME_MENU);
    game_state_process(0);
    call_trace_clear();
    gameplay_state_frame();
    EXPECT_EQ(gameplay_take_steps(), gameplay_golden("gameplay_state_frame.txt"));
    game_state_pop();
    game_state_process(0);

    for (const game_state_id top : {GAME_STATE_VIDEO, GAME_STATE_TELEPORT, GAME_STATE_SYNCED_PAUSE}) {
        game_state_push(top);
        game_state_process(0);
        call_trace_clear();
        gameplay_state_frame();
        EXPECT_TRUE(gameplay_take_steps().empty()) << top;
        game_state_pop();
        game_state_process(0);
    }

    call_trace_clear();
    gameplay_frame();
    EXPECT_EQ(gameplay_take_steps(), gameplay_golden("gameplay_frame.txt"));
}

TEST_F(gameplay_state_test, a_respawn_is_for_the_local_player_only_and_first_pauses_the_sound_for_the_fade)
{
    const auto pause_events = [] {
        const gameplay_trace all = call_trace_get();
        call_trace_clear();
        return std::count(all.begin(), all.end(), "audio_post_pause_event");
    };
    player* const someone = create_as<player>(OBJECT_TYPE_PLAYER);
    ASSERT_NE(someone, nullptr);
    gameplay_respawn_player(nullptr);
    gameplay_respawn_player(someone);
    EXPECT_EQ(pause_events(), 0);

    player_set_local(someone);
    completion_screens_set_state(true, false);
    gameplay_respawn_player(someone);
    EXPECT_EQ(pause_events(), 0);

    completion_screens_set_state(false, false);
    gameplay_respawn_player(someone);
    EXPECT_EQ(pause_events(), 1);
}

}  // namespace
