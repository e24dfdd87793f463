#include "game/gamewide/game_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The tests name states by number, as the traces print them.
constexpr game_state_id state(int32_t id)
{
    return static_cast<game_state_id>(id);
}

std::vector<std::string> g_trace;
bool g_allow_leave[GAME_STATE_MAX_ID + 1];

void note(const char* what, int id, int arg = -100)
{
    char text[64];
    if (arg == -100) {
        std::snprintf(text, sizeof(text), "%s%d", what, id);
    } else {
        std::snprintf(text, sizeof(text), "%s%d(%d)", what, id, arg);
    }
    g_trace.emplace_back(text);
}

template <int ID>
struct recorder {
    static void enter(int32_t previous) { note("enter", ID, previous); }
    static void exit(int32_t below) { note("exit", ID, below); }
    static bool can_leave(int32_t below)
    {
        note("can_leave", ID, below);
        return g_allow_leave[ID];
    }
    static void update() { note("update", ID); }
    static void late_update() { note("late", ID); }
    static void always_update() { note("always", ID); }
    static void always_late_update() { note("always_late", ID); }
    static void frame() { note("frame", ID); }
    static game_state_callbacks callbacks(bool with_can_leave)
    {
        return {
            enter, exit, with_can_leave ? can_leave : nullptr, update, late_update, always_update, always_late_update,
            frame};
    }
};

template <int ID>
void register_recorder(bool overlay, bool with_can_leave = false)
{
    game_state_register(state(ID), recorder<ID>::callbacks(with_can_leave), overlay);
}

using strings = std::vector<std::string>;

class game_state_stack : public ::testing::Test {
protected:
    void SetUp() override
    {
        game_state_reset();
        game_quit_clear();
        game_leave_clear();
        register_recorder<1>(false);
        register_recorder<2>(false, true);
        register_recorder<3>(false);
        register_recorder<4>(true);
        register_recorder<5>(false);
        register_recorder<6>(true);
        register_recorder<7>(false);
        register_recorder<8>(false);
        register_recorder<9>(false);
        register_recorder<10>(false);
        for (bool& allow : g_allow_leave) {
            allow = true;
        }
        g_trace.clear();
    }

    // Applies the queued requests and returns only the enter/exit/can_leave
    // part of the trace.
    strings process_transitions()
    {
        g_trace.clear();
        game_state_process(0);
        strings out;
        for (const std::string& s : g_trace) {
            if (s.rfind("enter", 0) == 0 || s.rfind("exit", 0) == 0 || s.rfind("can_leave", 0) == 0) {
                out.push_back(s);
            }
        }
        return out;
    }

    void build(std::initializer_list<int> ids)
    {
        for (const int id : ids) {
            game_state_push(state(id));
        }
        game_state_process(0);
        g_trace.clear();
    }
};

TEST_F(game_state_stack, push_and_pop_in_one_pass_run_enter_then_exit)
{
    build({1});
    EXPECT_EQ(game_state_push(state(5)), 1);
    game_state_pop();
    EXPECT_EQ(process_transitions(), (strings{"enter5(1)", "exit5(1)"}));
    EXPECT_EQ(game_state_get_current(), 1);
    EXPECT_EQ(game_state_depth(), 1);
}

TEST_F(game_state_stack, can_leave_holds_the_pop_and_every_later_request)
{
    build({1, 2});
    g_allow_leave[2] = false;
    game_state_pop();
    game_state_push(state(3));
    EXPECT_EQ(process_transitions(), (strings{"can_leave2(1)"}));
    // The pass still ran for the state that stayed.
    EXPECT_NE(std::find(g_trace.begin(), g_trace.end(), "update2"), g_trace.end());
    EXPECT_EQ(game_state_get_current(), 2);
    EXPECT_TRUE(game_state_change_pending());
    EXPECT_EQ(game_state_get_queued_top(), 3);

    EXPECT_EQ(process_transitions(), (strings{"can_leave2(1)"}));
    g_allow_leave[2] = true;
    EXPECT_EQ(process_transitions(), (strings{"can_leave2(1)", "exit2(1)", "enter3(1)"}));
    EXPECT_FALSE(game_state_change_pending());
    EXPECT_EQ(game_state_get_current(), 3);
}

TEST_F(game_state_stack, duplicate_push_returns_the_index_and_queues_nothing)
{
    build({1, 3});
    EXPECT_EQ(game_state_push(state(3)), 1);  // on the stack
    EXPECT_FALSE(game_state_change_pending());
    EXPECT_EQ(game_state_push(state(5)), 2);
    EXPECT_EQ(game_state_push(state(5)), 2);  // already queued
    EXPECT_EQ(process_transitions(), (strings{"enter5(3)"}));
    EXPECT_EQ(game_state_depth(), 3);
}

TEST_F(game_state_stack, bad_ids_are_ignored)
{
    build({1});
    for (const int id : {0, 11, -3, 1000}) {
        EXPECT_EQ(game_state_push(state(id)), -1) << id;
    }
    EXPECT_FALSE(game_state_change_pending());
    game_state_register(state(11), recorder<5>::callbacks(false), false);
    game_state_register(state(-1), recorder<5>::callbacks(false), false);
    EXPECT_FALSE(game_state_is_registered(state(11)));
    EXPECT_FALSE(game_state_is_registered(state(-1)));
    EXPECT_TRUE(game_state_is_registered(state(10)));
}

TEST_F(game_state_stack, seventeenth_request_is_dropped_and_extra_pops_never_corrupt_the_stack)
{
    build({1});
    for (int i = 0; i < GAME_STATE_QUEUE_SIZE; ++i) {
        game_state_pop();
    }
    EXPECT_EQ(game_state_push(state(2)), -1);  // the 17th request
    // One pop empties the stack; the other fifteen find nothing to pop.
    EXPECT_EQ(process_transitions(), (strings{"exit1(0)"}));
    EXPECT_EQ(game_state_depth(), 0);
    EXPECT_EQ(game_state_get_current(), 0);
    EXPECT_FALSE(game_state_change_pending());
    EXPECT_FALSE(game_state_is_on_stack(state(2)));
    // The stack works as before.
    game_state_push(state(2));
    EXPECT_EQ(process_transitions(), (strings{"enter2(0)"}));
    EXPECT_EQ(game_state_depth(), 1);
}

TEST_F(game_state_stack, callback_order_of_both_modes_over_the_overlay_range)
{
    // 6 is an overlay above 5: the active range is 5 and 6; 1 only gets the
    // always-running callbacks.
    build({1, 5, 6});
    game_state_process(0);
    EXPECT_EQ(g_trace, (strings{"always1", "update5", "always5", "update6", "always6", "always_late6", "late6",
                                "always_late5", "late5", "always_late1"}));
    g_trace.clear();
    game_state_process(1);
    EXPECT_EQ(g_trace, (strings{"frame1", "frame5", "frame6"}));
}

TEST_F(game_state_stack, whole_stack_is_active_when_every_state_is_an_overlay)
{
    build({4, 6});
    game_state_process(0);
    EXPECT_EQ(g_trace,
              (strings{"update4", "always4", "update6", "always6", "always_late6", "late6", "always_late4", "late4"}));
}

TEST_F(game_state_stack, a_lone_overlay_state_loses_its_overlay_flag)
{
    EXPECT_TRUE(game_state_is_overlay(state(4)));
    build({4});
    EXPECT_FALSE(game_state_is_overlay(state(4)));
}

TEST_F(game_state_stack, pop_until_and_queued_top)
{
    build({1, 3, 5, 6});
    EXPECT_EQ(game_state_get_queued_top(), 0);  // nothing queued
    game_state_pop_until_push(state(1), state(2));
    EXPECT_EQ(game_state_get_queued_top(), 2);
    EXPECT_EQ(process_transitions(), (strings{"exit6(5)", "exit5(3)", "exit3(1)", "enter2(1)"}));

    game_state_pop_until(state(2));  // on top: nothing
    game_state_pop_until(state(7));  // absent: nothing
    EXPECT_FALSE(game_state_change_pending());
    game_state_pop_all();
    EXPECT_EQ(process_transitions(), (strings{"can_leave2(1)", "exit2(1)", "exit1(0)"}));
    EXPECT_EQ(game_state_depth(), 0);
}

TEST_F(game_state_stack, quit_acts_once_and_not_over_the_city_load)
{
    build({1, 4});
    game_request_quit();
    EXPECT_TRUE(game_quit_requested());
    EXPECT_FALSE(game_state_change_pending());

    game_quit_clear();
    build({1, 2});
    game_request_quit();
    EXPECT_EQ(game_state_get_queued_top(), 10);
    game_state_process(0);
    EXPECT_EQ(game_state_get_current(), 10);
    game_request_quit();  // only the first call acts
    EXPECT_FALSE(game_state_change_pending());
}

TEST_F(game_state_stack, leave_pops_the_video_state_and_sets_the_flag)
{
    build({1, 5, 7});
    game_request_leave(false);
    EXPECT_TRUE(game_leave_requested());
    EXPECT_EQ(game_state_get_queued_top(), 5);
}

TEST_F(game_state_stack, callback_that_empties_the_stack_ends_the_pass_safely)
{
    static const game_state_callbacks resetting = {nullptr, nullptr, nullptr, [] { game_state_reset(); },
                                                   nullptr, nullptr, nullptr, nullptr};
    build({1, 3});
    game_state_register(state(3), resetting, false);
    EXPECT_EQ(game_state_process(0), 0);
    EXPECT_EQ(g_trace, (strings{"always1"}));
}

// ---- shutdown (ends the process) ----

void print_exit(const char* name, int32_t below)
{
    std::fprintf(stderr, "%s(%d) ", name, below);
}

void register_printing_states()
{
    game_state_reset();
    game_state_register(
        state(1),
        {nullptr, [](int32_t b) { print_exit("exit1", b); }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        false);
    game_state_register(
        state(3),
        {nullptr, [](int32_t b) { print_exit("exit3", b); }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        false);
    game_state_register(
        state(5),
        {nullptr, [](int32_t b) { print_exit("exit5", b); }, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        false);
}

TEST(game_shutdown_death, pops_every_state_with_the_boot_state_last)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            register_printing_states();
            game_state_push(state(1));
            game_state_push(state(3));
            game_state_push(state(5));
            game_state_process(0);
            game_shutdown();
        },
        ::testing::ExitedWithCode(0),
        "popped 5.exit5\\(3\\) game_state: popped 3.exit3\\(1\\) game_state: popped 1.exit1\\(0\\)");
}

TEST(game_shutdown_death, runs_the_boot_exit_when_nothing_was_pushed)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            register_printing_states();
            game_shutdown();
        },
        ::testing::ExitedWithCode(0), "exit1\\(0\\)");
}

}  // namespace
