#include <string>
#include <vector>

#include "lua_test_support.h"

namespace {

class script_threads : public lua_host_test {
protected:
    void SetUp() override
    {
        lua_host_test::SetUp();
        L = make_state("game play");
        ASSERT_NE(L, nullptr);
    }

    lua_State* L = nullptr;
};

// Error callback and hooks that record their calls.
std::vector<std::string> g_failed;
void record_failure(lua_thread* thread)
{
    g_failed.push_back(thread->function_name);
}

std::vector<uint16_t> g_kill_calls;
uint8_t g_kill_answer = 0;
uint8_t kill_hook(lua_thread* thread, uint8_t*)
{
    g_kill_calls.push_back(thread->id);
    return g_kill_answer;
}

std::vector<uint16_t> g_hold_calls;
uint8_t g_hold_answer = 0;
uint8_t hold_hook(lua_thread* thread)
{
    g_hold_calls.push_back(thread->id);
    return g_hold_answer;
}

TEST_F(script_threads, LevelScriptInitRunsAtOnceAndMainWaitsThreeFrames)
{
    ASSERT_TRUE(lua_script_load("test_level", L, &pool));
    lua_thread* init = script_thread_new("test_level_init", L, 0, 1);
    ASSERT_NE(init, nullptr);
    script_thread_run(&init);
    EXPECT_EQ(init, nullptr);  // returned: released
    lua_getfield(L, LUA_GLOBALSINDEX, "level_started");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    lua_thread* main = script_thread_new("test_level_main", L, 1, 0);
    ASSERT_NE(main, nullptr);
    for (int frame = 0; frame < 3; ++frame) {
        lua_scripts_update();
        EXPECT_EQ(script_thread_count(), 1u) << frame;
        EXPECT_EQ(number(L, "frames_waited"), frame);
    }
    lua_scripts_update();
    EXPECT_EQ(script_thread_count(), 0u);
    EXPECT_EQ(number(L, "frames_waited"), 3);
    lua_getfield(L, LUA_GLOBALSINDEX, "level_finished");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
}

TEST_F(script_threads, CreationLimitsAndIds)
{
    ASSERT_TRUE(run(L, "function waiter() thread_yield() end"));
    EXPECT_EQ(script_thread_new(nullptr, L, 0, 0), nullptr);
    EXPECT_EQ(script_thread_new("waiter", nullptr, 0, 0), nullptr);
    EXPECT_EQ(script_thread_new("absent", L, 0, 0), nullptr);
    EXPECT_EQ(script_thread_new("print", L, 0, 0), nullptr);  // a C function
    // Raw lookups do not see dynamic globals.
    EXPECT_EQ(script_thread_new("waiter", L, 1, 0), nullptr);
    std::vector<lua_thread*> threads;
    for (uint32_t i = 0; i < SCRIPT_THREAD_MAX; ++i) {
        threads.push_back(script_thread_new("waiter", L, 0, 0));
        ASSERT_NE(threads.back(), nullptr) << i;
        EXPECT_EQ(threads.back()->id, i);
    }
    EXPECT_EQ(script_thread_new("waiter", L, 0, 0), nullptr);
    // A release frees a place; an id still in use is skipped.
    script_thread_release(&threads[3]);
    EXPECT_EQ(threads[3], nullptr);
    lua_thread* next = script_thread_new("waiter", L, 0, 0);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->id, 256);
    lua_thread* child = script_thread_new_child("waiter", nullptr, 0, 0);
    EXPECT_EQ(child, nullptr);
}

TEST_F(script_threads, IdsWrapPastTheFailureValueAndSkipIdsInUse)
{
    ASSERT_TRUE(run(L, "function waiter() thread_yield() end"));
    lua_thread* zero = script_thread_new("waiter", L, 0, 0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->id, 0);
    for (int i = 1; i < SCRIPT_THREAD_NO_ID; ++i) {
        lua_thread* t = script_thread_new("waiter", L, 0, 0);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->id, i);
        script_thread_release(&t);
    }
    // After 65534 comes 0 (65535 is thread_new's failure), in use: 1.
    lua_thread* wrapped = script_thread_new("waiter", L, 0, 0);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->id, 1);
}

TEST_F(script_threads, PushedArgumentsArriveAsParameters)
{
    ASSERT_TRUE(run(L,
                    "function take(a, b, c, d, e) got = tostring(a) .. ',' .. b .. ',' .. tostring(c) .. "
                    "',' .. tostring(d) .. ',' .. e end"));
    lua_thread* t = script_thread_new("take", L, 0, 0);
    ASSERT_NE(t, nullptr);
    script_thread_push_bool(t, 1);
    script_thread_push_string(t, "two");
    script_thread_push_nil(t);
    script_thread_push_string(t, nullptr);
    script_thread_push_float(t, 2.5f);
    EXPECT_EQ(t->argument_count, 5);
    script_thread_run(&t);
    EXPECT_EQ(t, nullptr);
    EXPECT_EQ(string(L, "got"), "true,two,nil,nil,2.5");
}

TEST_F(script_threads, ArgumentsBeyondWhatTheCoroutineHoldsAreRefused)
{
    ASSERT_TRUE(run(L, "function count(...) counted = select('#', ...) end"));
    lua_thread* t = script_thread_new("count", L, 0, 0);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < SCRIPT_THREAD_ARGUMENTS_MAX + 5; ++i) {
        script_thread_push_number(t, i);
    }
    EXPECT_EQ(t->argument_count, SCRIPT_THREAD_ARGUMENTS_MAX);
    script_thread_run(&t);
    EXPECT_EQ(number(L, "counted"), SCRIPT_THREAD_ARGUMENTS_MAX);
}

TEST_F(script_threads, ThreadNewFromScripts)
{
    ASSERT_TRUE(run(L,
                    "function quick(a) quick_arg = a end\n"
                    "function slow() thread_yield() slow_done = true end\n"
                    "function chain(n) chain_depth = n if n < 5 then thread_new('chain', n + 1) end "
                    "thread_yield() end\n"
                    "function starter()\n"
                    "    quick_id = thread_new('quick', 'x')\n"
                    "    quick_done = thread_check_done(quick_id)\n"
                    "    slow_id = thread_new('slow')\n"
                    "    slow_done_at_start = thread_check_done(slow_id)\n"
                    "    missing_id = thread_new('missing')\n"
                    "    chain_id = thread_new('chain', 1)\n"
                    "    bad_check = thread_check_done(-1) and thread_check_done(1.5) and thread_check_done(1e300)\n"
                    "end\n"));
    lua_thread* t = script_thread_new("starter", L, 0, 0);
    script_thread_run(&t);
    EXPECT_EQ(number(L, "quick_id"), SCRIPT_THREAD_NO_ID);
    EXPECT_EQ(string(L, "quick_arg"), "x");
    lua_getfield(L, LUA_GLOBALSINDEX, "quick_done");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_getfield(L, LUA_GLOBALSINDEX, "slow_done_at_start");
    EXPECT_FALSE(lua_toboolean(L, -1));
    lua_getfield(L, LUA_GLOBALSINDEX, "bad_check");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 3);
    EXPECT_EQ(number(L, "missing_id"), SCRIPT_THREAD_NO_ID);
    EXPECT_EQ(number(L, "chain_depth"), 5);
    // slow and five chain links wait for the pass.
    EXPECT_EQ(script_thread_count(), 6u);
    EXPECT_NE(script_thread_find(static_cast<uint16_t>(number(L, "slow_id"))), nullptr);
    lua_scripts_update();
    EXPECT_EQ(script_thread_count(), 0u);
    // From a main chunk no thread runs: nothing is created.
    EXPECT_TRUE(run(L, "from_main = thread_new('slow')"));
    EXPECT_EQ(number(L, "from_main"), SCRIPT_THREAD_NO_ID);
    EXPECT_EQ(script_thread_count(), 0u);
}

TEST_F(script_threads, KillByPrefixValueAndId)
{
    ASSERT_TRUE(run(L,
                    "function m01_main() thread_yield() end\n"
                    "function m01_init() thread_yield() end\n"
                    "function m010_main() thread_yield() end\n"
                    "function killer(id) thread_kill(id) thread_kill(-1) thread_kill(70000) end\n"));
    lua_thread* a = script_thread_new("m01_main", L, 0, 0);
    lua_thread* b = script_thread_new("m01_init", L, 0, 0);
    lua_thread* c = script_thread_new("m010_main", L, 0, 0);
    ASSERT_TRUE(a && b && c);
    script_threads_kill_by_prefix("m01");
    EXPECT_TRUE((a->flags & SCRIPT_THREAD_KILLED) != 0);
    EXPECT_TRUE((b->flags & SCRIPT_THREAD_KILLED) != 0);
    EXPECT_FALSE((c->flags & SCRIPT_THREAD_KILLED) != 0);
    EXPECT_EQ(script_thread_find(a->id), nullptr);
    script_threads_kill_by_prefix(std::string(63, 'm').c_str());  // too long: nothing
    c->user_value = 42;
    script_threads_kill_by_value(41);
    EXPECT_FALSE((c->flags & SCRIPT_THREAD_KILLED) != 0);
    lua_thread* k = script_thread_new("killer", L, 0, 0);
    script_thread_push_number(k, c->id);
    script_thread_run(&k);
    EXPECT_TRUE((c->flags & SCRIPT_THREAD_KILLED) != 0);
    lua_scripts_update();
    EXPECT_EQ(script_thread_count(), 0u);
}

TEST_F(script_threads, KilledThreadOfAPausedStateStays)
{
    ASSERT_TRUE(run(L, "function waiter() thread_yield() end"));
    lua_thread* t = script_thread_new("waiter", L, 0, 0);
    lua_state_set_paused(L, 1);
    script_threads_kill_by_value(0);
    lua_scripts_update();
    EXPECT_EQ(script_thread_count(), 1u);
    EXPECT_EQ(t->start_pending, 1);
    lua_state_set_paused(L, 0);
    lua_scripts_update();
    EXPECT_EQ(script_thread_count(), 0u);
}

TEST_F(script_threads, ResumedBitBlocksASecondResumeUntilTheNextPass)
{
    ASSERT_TRUE(run(L, "steps = 0\nfunction stepper() while true do steps = steps + 1 thread_yield() end end"));
    lua_thread* t = script_thread_new("stepper", L, 0, 0);
    EXPECT_TRUE(script_thread_resume(&t));
    EXPECT_TRUE(script_thread_resume(&t));
    EXPECT_EQ(number(L, "steps"), 1);
    lua_scripts_update();
    EXPECT_EQ(number(L, "steps"), 2);
    t->flags |= SCRIPT_THREAD_HOLD;
    lua_scripts_update();
    EXPECT_EQ(number(L, "steps"), 2);
    t->flags &= static_cast<uint16_t>(~SCRIPT_THREAD_HOLD);
    lua_scripts_update();
    EXPECT_EQ(number(L, "steps"), 3);
}

TEST_F(script_threads, HooksAndTheErrorCallback)
{
    close_all();
    L = make_state("game play", record_failure);
    ASSERT_TRUE(run(L,
                    "function failing() thread_yield() error('broken') end\n"
                    "function returning() return 1, 2, 3 end\n"
                    "function waiter() while true do thread_yield() end end\n"));
    g_failed.clear();
    lua_thread* failing = script_thread_new("failing", L, 0, 0);
    lua_thread* returning = script_thread_new("returning", L, 0, 0);
    lua_thread* waiter = script_thread_new("waiter", L, 0, 0);
    const uint16_t waiter_id = waiter->id;
    lua_output_capture capture;
    lua_scripts_update();
    lua_scripts_update();
    lua_scripts_update();
    // The failure is reported once, with its place; values returned end the
    // thread without any error.
    EXPECT_EQ(g_failed, std::vector<std::string>{"failing"});
    EXPECT_NE(capture.warnings.find("snippet:1: broken"), std::string::npos) << capture.warnings;
    EXPECT_EQ(capture.warnings.find("returning"), std::string::npos) << capture.warnings;
    EXPECT_EQ(script_thread_count(), 1u);
    (void)failing;
    (void)returning;
    g_kill_calls.clear();
    g_hold_calls.clear();
    script_threads_set_kill_hook(kill_hook);
    script_threads_set_hold_hook(hold_hook);
    g_hold_answer = 1;
    lua_scripts_update();
    EXPECT_EQ(g_kill_calls, std::vector<uint16_t>{waiter_id});
    EXPECT_EQ(g_hold_calls, std::vector<uint16_t>{waiter_id});
    EXPECT_TRUE(script_thread_resume(&waiter));
    g_hold_answer = 0;
    g_kill_answer = 1;
    EXPECT_FALSE(script_thread_resume(&waiter));
    EXPECT_EQ(waiter, nullptr);
    EXPECT_EQ(script_thread_count(), 0u);
    g_kill_answer = 0;
}

TEST_F(script_threads, ReleaseKeepsThePassOrderAndHeldRecords)
{
    ASSERT_TRUE(run(L, "function waiter() while true do thread_yield() end end"));
    lua_thread* t[4];
    for (lua_thread*& r : t) {
        r = script_thread_new("waiter", L, 0, 0);
    }
    lua_thread* last = t[3];
    script_thread_release(&last);  // the last entry: nothing moves
    EXPECT_EQ(script_thread_at(0), t[0]);
    EXPECT_EQ(script_thread_at(1), t[1]);
    EXPECT_EQ(script_thread_at(2), t[2]);
    lua_thread* middle = t[0];
    script_thread_release(&middle);  // the last moves into its place
    EXPECT_EQ(script_thread_at(0), t[2]);
    EXPECT_EQ(script_thread_at(1), t[1]);
    // Records do not move: a held pointer keeps naming its thread.
    EXPECT_EQ(t[2]->function_name, std::string("waiter"));
    EXPECT_EQ(t[1]->id, 1);
    EXPECT_EQ(t[2]->id, 2);
}

TEST_F(script_threads, HeldRecordSurvivesANestedRelease)
{
    ASSERT_TRUE(run(L,
                    "function child() end\n"
                    "function parent() thread_new('child') thread_yield() parent_done = true end\n"
                    "function other() while true do thread_yield() end end\n"));
    lua_thread* held = script_thread_new("other", L, 0, 0);
    lua_thread* parent = script_thread_new("parent", L, 0, 0);
    const uint16_t held_id = held->id;
    script_thread_run(&parent);  // its child is created, run and released inside
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(held->id, held_id);
    EXPECT_STREQ(held->function_name, "other");
    EXPECT_EQ(script_thread_find(held_id), held);
}

TEST_F(script_threads, ReleaseOfARunningThreadWaitsForItsResume)
{
    ASSERT_TRUE(run(L, "function self_kill() thread_kill(my_id) thread_yield() after_kill = true end"));
    lua_thread* t = script_thread_new("self_kill", L, 0, 0);
    ASSERT_TRUE(run(L, "my_id = " + std::to_string(t->id), "ids"));
    script_thread_run(&t);
    EXPECT_NE(t, nullptr);  // killed, not yet released
    lua_scripts_update();
    EXPECT_EQ(script_thread_count(), 0u);
    EXPECT_TRUE(std::isnan(number(L, "after_kill")));
}

// Releases the running parent from inside a nested resume, as native code
// called by a script could.
uint8_t release_current_parent(lua_thread*, uint8_t*)
{
    lua_thread* current = script_thread_current();
    if (current != nullptr && std::string(current->function_name) == "parent") {
        script_thread_release(&current);
    }
    return 0;
}

TEST_F(script_threads, ReleasingARunningThreadOnlyMarksIt)
{
    ASSERT_TRUE(run(L,
                    "function child() end\n"
                    "function parent() thread_new('child') local t = {} for i = 1, 100 do t[i] = {i} end "
                    "collectgarbage('collect') parent_done = #t end\n"));
    lua_thread* parent = script_thread_new("parent", L, 0, 0);
    script_threads_set_kill_hook(release_current_parent);
    script_thread_run(&parent);
    script_threads_set_kill_hook(nullptr);
    // It ran to its end on a coroutine that stayed anchored, then went.
    EXPECT_EQ(number(L, "parent_done"), 100);
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(script_thread_count(), 0u);
}

TEST_F(script_threads, ResumesNestSixteenDeep)
{
    ASSERT_TRUE(run(L,
                    "depth_reached = 0\n"
                    "function nest(n) depth_reached = n ids[n] = thread_new('nest', n + 1) thread_yield() end\n"
                    "ids = {}\n"));
    lua_thread* t = script_thread_new("nest", L, 0, 0);
    script_thread_push_number(t, 1);
    script_thread_run(&t);
    // Sixteen resumes run nested; the seventeenth creation is refused.
    EXPECT_EQ(number(L, "depth_reached"), 16);
    EXPECT_EQ(script_thread_count(), 16u);
    ASSERT_TRUE(run(L, "id16 = ids[16]", "probe"));
    EXPECT_EQ(number(L, "id16"), SCRIPT_THREAD_NO_ID);
}

TEST_F(script_threads, ThreadsOverTwoStatesAndClosingOne)
{
    lua_State* other = make_state("interface");
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(run(L, "function here() while true do thread_yield() end end"));
    ASSERT_TRUE(run(other, "function there() while true do thread_yield() end end"));
    lua_thread* a = script_thread_new("here", L, 0, 0);
    lua_thread* b = script_thread_new("there", other, 0, 0);
    EXPECT_EQ(script_thread_new("there", L, 0, 0), nullptr);
    b->user_value = 9;
    lua_thread* child = script_thread_new_child("there", b, 0, 0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->owner, other);
    EXPECT_EQ(child->user_value, 9);
    lua_scripts_update();
    EXPECT_EQ(script_thread_from_state(a->coroutine), a);
    EXPECT_TRUE(script_thread_is_alive(b));
    close_state(other);
    EXPECT_EQ(script_thread_count(), 1u);
    EXPECT_EQ(script_thread_at(0), a);
}

}  // namespace

namespace {

class stack_dump : public lua_host_test {};

TEST_F(stack_dump, DumpsLiveThreadsWithoutTouchingTheirTables)
{
    lua_State* L = make_state();
    ASSERT_NE(L, nullptr);
    ASSERT_TRUE(run(L,
                    "function dumped()\n"
                    "    local count = 3\n"
                    "    local t = setmetatable({name = 'box'}, {__newindex = function() error('written') end})\n"
                    "    rawset(t, 'self', t)\n"
                    "    thread_yield()\n"
                    "end\n"));
    lua_thread* t = script_thread_new("dumped", L, 0, 0);
    lua_output_capture capture;
    lua_host_set_stack_dump(true);
    const bool alive = script_thread_resume(&t);
    lua_host_set_stack_dump(false);
    EXPECT_TRUE(alive) << capture.warnings;
    EXPECT_NE(capture.info.find("--------------- Stack Dump 0 ----------------"), std::string::npos) << capture.info;
    EXPECT_NE(capture.info.find("dumped: line 5 - file snippet"), std::string::npos) << capture.info;
    EXPECT_NE(capture.info.find("  local count = 3.00"), std::string::npos) << capture.info;
    EXPECT_NE(capture.info.find("name - \"box\""), std::string::npos) << capture.info;
    EXPECT_NE(capture.info.find("*Table Already Reported* }, "), std::string::npos) << capture.info;
    EXPECT_NE(capture.info.find("--------------- Stack Dump Finished 0 ---------------"), std::string::npos);
    EXPECT_EQ(capture.warnings, "");
}

}  // namespace
