#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "lib/lualib/lua_scripts/lua_scripts.h"
#include "lua_test_support.h"

namespace {

class lua_host : public lua_host_test {
protected:
    // Evaluates a Lua expression in the state; NaN when it is not a number.
    double eval(lua_State* L, const std::string& expression)
    {
        EXPECT_TRUE(run(L, "result_value = " + expression)) << expression << ": " << lua_state_last_error(L);
        return number(L, "result_value");
    }
};

TEST_F(lua_host, StateTableHoldsFourAndAClosedPlaceIsReused)
{
    lua_State* made[4];
    for (lua_State*& L : made) {
        L = create("state");
        ASSERT_NE(L, nullptr);
    }
    EXPECT_EQ(lua_state_create("fifth", &pool, nullptr), nullptr);
    EXPECT_EQ(lua_state_create("no allocator", nullptr, nullptr), nullptr);
    close_state(made[1]);
    EXPECT_EQ(lua_state_count(), 3u);
    lua_State* again = create("again");
    ASSERT_NE(again, nullptr);
    // Records are packed in creation order: the new one is last.
    EXPECT_EQ(lua_host_record(again) - lua_host_record(made[0]), 3);
    EXPECT_EQ(lua_host_record(made[2]) - lua_host_record(made[0]), 1);
    lua_state_close(nullptr);
}

TEST_F(lua_host, StateNameIsCutToThirtyOneCharacters)
{
    const std::string name(40, 'n');
    lua_State* L = create(name.c_str());
    ASSERT_NE(L, nullptr);
    EXPECT_EQ(std::string(lua_host_record(L)->name), name.substr(0, 31));
}

TEST_F(lua_host, FreshStateHasTheBaseLibraryTrimmedAndTheHostsFunctions)
{
    lua_State* L = create("fresh");
    ASSERT_NE(L, nullptr);
    std::set<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            names.insert(lua_tostring(L, -2));
        }
        lua_pop(L, 1);
    }
    const std::set<std::string> expected = {
        // The base library without dofile, loadfile and newproxy.
        "_G", "_VERSION", "assert", "collectgarbage", "coroutine", "error", "gcinfo", "getfenv", "getmetatable",
        "ipairs", "load", "loadstring", "next", "pairs", "pcall", "print", "rawequal", "rawget", "rawset", "select",
        "setfenv", "setmetatable", "tonumber", "tostring", "type", "unpack", "xpcall",
        // The utility functions.
        "abs", "acos", "cos", "sin", "ceil", "debug_print", "assert_msg", "floor", "get_frame_time", "include", "max",
        "min", "rand_float", "rand_int", "round", "sizeof_table", "sqrt", "strstr", "thread_check_done", "thread_kill",
        "thread_new", "thread_yield", "closest_point_on_line_segment", "which_side_of_2d_line",
        // The system script.
        "_DynamicGlobals", "_PrepareForDynamicGlobals", "_DynamicGlobalsLoadComplete", "_UnloadDynamicGlobals",
        "_GetDynamicGlobal", "_CatchNilAssignment", "_CatchUndefinedGlobalWrite", "_GetAnyGlobalSilent"};
    EXPECT_EQ(names, expected);
    lua_register_debug_functions(L);
    for (const char* name : {"script_assert", "script_profiler_start_section", "script_profiler_end_section",
                             "script_profiler_do_printout", "script_profiler_reset"}) {
        EXPECT_EQ(type_of(L, name), LUA_TFUNCTION) << name;
    }
    int32_t mask = 7;
    EXPECT_EQ(lua_state_get_hook(L, &mask), nullptr);
    EXPECT_EQ(mask, 0);
}

TEST_F(lua_host, ScriptFileNames)
{
    mount_scripts({{"foo.lua", "foo_loads = (foo_loads or 0) + 1"}});
    lua_State* L = create("names");
    ASSERT_NE(L, nullptr);
    const std::string long_name(1020, 'x');
    const std::string fitting_name(1019, 'x');
    struct row {
        std::string name;
        bool loads;
    };
    const row rows[] = {
        {"foo", true},             // ".lua" appended
        {"FOO.LUA", true},         // used unchanged; the file layer ignores case
        {"foo.lua.lua", false},    // unchanged: no such file
        {long_name, false},        // 1,024 characters with the suffix
        {fitting_name, false},     // fits, but there is no such file
        {"../foo", false},         // not content names
        {"/etc/hostname", false},  //
        {"c:foo", false},          //
        {"missing", false},
    };
    double loads = 0;
    for (const row& r : rows) {
        EXPECT_EQ(lua_script_load(r.name.c_str(), L, &pool), r.loads) << r.name.substr(0, 40);
        loads += r.loads ? 1 : 0;
        EXPECT_EQ(number(L, "foo_loads"), loads) << r.name.substr(0, 40);
        // The allocator is unlocked and back at its mark whatever happened.
        EXPECT_EQ(pool.state, ALLOCATOR_STATE_OPEN);
        EXPECT_EQ(pool.used_bytes(), 0u);
    }
    EXPECT_FALSE(lua_script_load(nullptr, L, &pool));
    EXPECT_FALSE(lua_script_load("foo", nullptr, &pool));
    EXPECT_FALSE(lua_script_load("foo", L, nullptr));
}

TEST_F(lua_host, IncludedFileLoadsOnceAfterTheIncludingFile)
{
    lua_State* L = create("includes");
    ASSERT_NE(L, nullptr);
    EXPECT_TRUE(lua_script_include("includer", L, &pool));
    EXPECT_EQ(string(L, "include_log"), "includer,includer done,a");
}

TEST_F(lua_host, EnvironmentRoutesAbsentReadsAndNewWrites)
{
    lua_State* L = make_state();
    ASSERT_NE(L, nullptr);
    ASSERT_TRUE(run(L,
                    "local mt = getmetatable(getfenv(0))\n"
                    "routes_ok = mt.__index == _GetDynamicGlobal and mt.__newindex == _CatchNilAssignment\n"
                    "dynamic_value = 5\n"));
    EXPECT_EQ(type_of(L, "routes_ok"), LUA_TNIL);  // held by the file's table, not the globals
    lua_getfield(L, LUA_GLOBALSINDEX, "routes_ok");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    // A plain script reads the dynamic global through __index and creates a
    // new global raw, through _CatchNilAssignment.
    mount_scripts({{"reader.lua", "read_back = dynamic_value + 1"}});
    ASSERT_TRUE(lua_script_load("reader", L, &pool));
    EXPECT_EQ(type_of(L, "read_back"), LUA_TNUMBER);
    EXPECT_EQ(number(L, "read_back"), 6);
}

TEST_F(lua_host, StrictEnvironmentRefusesNewGlobalsWithTheWritersPlace)
{
    lua_State* L = create("strict");
    ASSERT_NE(L, nullptr);
    lua_state_set_environment_strict(L);
    const std::string writer = read_text_file(std::string(SKYLINE_LUA_FIXTURES_DIR) + "/strict_writer.lua");
    ASSERT_TRUE(run(L, writer, "strict_writer"));  // defined while the dynamic load records
    lua_thread* t = script_thread_new("write_new_global", L, 0, 0);
    ASSERT_NE(t, nullptr);
    lua_output_capture capture;
    EXPECT_FALSE(script_thread_resume(&t));
    EXPECT_EQ(t, nullptr);
    EXPECT_NE(capture.warnings.find("strict_writer:3: assignment to undefined global 'brand_new_global'"),
              std::string::npos)
        << capture.warnings;
    EXPECT_EQ(type_of(L, "brand_new_global"), LUA_TNIL);
    // A dynamic load that fails leaves neither its globals nor an open
    // recording that would let new globals through.
    EXPECT_FALSE(run(L, "half_loaded = 1\nerror('stop')", "broken"));
    EXPECT_TRUE(std::isnan(number(L, "half_loaded")));
    lua_thread* again = script_thread_new("write_new_global", L, 0, 0);
    EXPECT_FALSE(script_thread_resume(&again));
    lua_getfield(L, LUA_GLOBALSINDEX, "brand_new_global");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}

TEST_F(lua_host, FailedDynamicLoadSkipsCompletionAndDropsItsIncludes)
{
    lua_State* L = make_state();
    ASSERT_NE(L, nullptr);
    ASSERT_TRUE(run(L,
                    "local complete = _DynamicGlobalsLoadComplete\n"
                    "function _DynamicGlobalsLoadComplete()\n"
                    "    rawset(getfenv(0), 'completions', (rawget(getfenv(0), 'completions') or 0) + 1)\n"
                    "    complete()\n"
                    "end\n"
                    "include_log = 'start'\n",
                    "wrapper"));
    EXPECT_EQ(number(L, "completions"), 1);
    lua_output_capture capture;
    EXPECT_FALSE(run(L, "x = = 1", "syntax"));
    EXPECT_NE(capture.warnings.find("syntax:1:"), std::string::npos) << capture.warnings;
    EXPECT_FALSE(run(L, "include('a')\nerror('stop here')", "runtime"));
    EXPECT_NE(capture.warnings.find("runtime:2: stop here"), std::string::npos) << capture.warnings;
    EXPECT_EQ(number(L, "completions"), 1);
    // The include queued by the failed load is gone: a.lua never runs.
    EXPECT_TRUE(run(L, "after = 1", "later"));
    EXPECT_EQ(number(L, "completions"), 2);
    EXPECT_EQ(string(L, "include_log"), "start");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(lua_host, DynamicGlobalsComeAndGoWithTheirFile)
{
    lua_State* L = make_state();
    ASSERT_NE(L, nullptr);
    ASSERT_TRUE(run(L, "dyn_value = 7\nflag_on = true\nflag_off = false", "pair"));
    EXPECT_EQ(number(L, "dyn_value"), 7);
    EXPECT_EQ(type_of(L, "dyn_value"), LUA_TNIL);
    EXPECT_TRUE(lua_dynamic_global_is_true("flag_on", L));
    EXPECT_FALSE(lua_dynamic_global_is_true("flag_off", L));
    EXPECT_FALSE(lua_dynamic_global_is_true("absent", L));
    // Loading the file again redefines; what it no longer defines is gone.
    ASSERT_TRUE(run(L, "dyn_value = 8", "pair"));
    EXPECT_EQ(number(L, "dyn_value"), 8);
    EXPECT_FALSE(lua_dynamic_global_is_true("flag_on", L));
    // A second file's globals stay when the first goes.
    ASSERT_TRUE(run(L, "other_value = 3", "other"));
    lua_script_unload("pair", L);
    EXPECT_TRUE(std::isnan(number(L, "dyn_value")));
    EXPECT_EQ(number(L, "other_value"), 3);
    EXPECT_TRUE(lua_function_exists("_GetAnyGlobalSilent", L));
    EXPECT_FALSE(lua_function_exists("other_value", L));
    ASSERT_TRUE(run(L, "function dyn_function() end", "functions"));
    EXPECT_TRUE(lua_function_exists("dyn_function", L));
    lua_script_unload(nullptr, L);
    lua_script_unload(std::string(1020, 'u').c_str(), L);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(lua_host, SetGlobalIfExistsTouchesOnlyExistingGlobals)
{
    lua_State* L = create("globals");
    ASSERT_NE(L, nullptr);
    mount_scripts({{"flags.lua", "existing_flag = false\nexisting_text = 'old'"}});
    ASSERT_TRUE(lua_script_load("flags", L, &pool));
    lua_set_global_bool_if_exists("existing_flag", 1, L);
    lua_set_global_bool_if_exists("absent_flag", 1, L);
    lua_set_global_string_if_exists("existing_text", "new", L);
    lua_set_global_string_if_exists("absent_text", "new", L);
    lua_getfield(L, LUA_GLOBALSINDEX, "existing_flag");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
    EXPECT_EQ(string(L, "existing_text"), "new");
    EXPECT_EQ(type_of(L, "absent_flag"), LUA_TNIL);
    EXPECT_EQ(type_of(L, "absent_text"), LUA_TNIL);
}

TEST_F(lua_host, PausesNest)
{
    lua_State* L = create("paused");
    ASSERT_NE(L, nullptr);
    lua_state_set_paused(L, 1);
    lua_state_set_paused(L, 1);
    lua_state_set_paused(L, 0);
    EXPECT_TRUE(lua_state_is_paused(L));
    lua_state_set_paused(L, 0);
    EXPECT_FALSE(lua_state_is_paused(L));
    lua_state_set_paused(L, 0);  // not paused: ignored
    EXPECT_FALSE(lua_state_is_paused(L));
    // Four slots: a fifth paused state finds none.
    lua_State* others[5] = {reinterpret_cast<lua_State*>(1), reinterpret_cast<lua_State*>(2),
                            reinterpret_cast<lua_State*>(3), reinterpret_cast<lua_State*>(4), L};
    for (lua_State* s : others) {
        lua_state_set_paused(s, 1);
    }
    EXPECT_FALSE(lua_state_is_paused(L));
    lua_state_set_paused(others[2], 0);
    lua_state_set_paused(L, 1);
    EXPECT_TRUE(lua_state_is_paused(L));
    // Closing drops the state's pauses.
    close_state(L);
    EXPECT_FALSE(lua_state_is_paused(L));
}

TEST_F(lua_host, UtilityFunctions)
{
    lua_State* L = make_state();
    ASSERT_NE(L, nullptr);
    struct row {
        const char* expression;
        double expected;
    };
    const row rows[] = {
        {"sizeof_table({1, 2, 3})", 3},
        {"sizeof_table({n = 7, 1})", 7},
        {"sizeof_table(nil)", -1},
        {"sizeof_table()", -1},
        {"sizeof_table('text')", -1},
        {"ceil(-1.5)", -1},
        {"floor(-1.5)", -2},
        {"ceil(1e30)", 2147483647},
        {"floor(-1e30)", -2147483648.0},
        {"ceil(0/0)", 0},
        {"round(-2.5)", -3},
        {"round(2.5)", 3},
        {"round(1e30)", 2147483647},
        {"abs(-2)", 2},
        {"acos(2)", 0},
        {"max(3, 4)", 4},
        {"min(3, 4)", 3},
        {"sqrt(16)", 4},
        {"select(1, closest_point_on_line_segment(5, 5, 0, 0, 10, 0))", 5},
        {"select(2, closest_point_on_line_segment(5, 5, 0, 0, 10, 0))", 0},
        {"select(1, closest_point_on_line_segment(15, 3, 0, 0, 10, 0))", 10},
        {"select(2, closest_point_on_line_segment(15, 3, 0, 0, 10, 0))", 0},
        {"select(1, closest_point_on_line_segment(4, 4, 2, 2, 2, 2))", 2},
        {"which_side_of_2d_line(0, 0, 10, 0, 5, 5)", 50},
        {"which_side_of_2d_line(0, 0, 10, 0, 5, -5)", -50},
        {"which_side_of_2d_line(0, 0, 10, 0, 20, 0)", 0},
        {"strstr('hello', 'ell') and 1 or 0", 1},
        {"strstr('hello', 'ELL') and 1 or 0", 0},
        {"strstr(12345, 34) and 1 or 0", 1},
        {"strstr({}, 'x') and 1 or 0", 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(eval(L, r.expression), r.expected) << r.expression;
    }
    for (int i = 0; i < 50; ++i) {
        const double v = eval(L, "rand_int(5, 1)");
        EXPECT_TRUE(v >= 1 && v <= 5 && v == std::floor(v)) << v;
        const double f = eval(L, "rand_float(3, -1)");
        EXPECT_TRUE(f >= -1 && f <= 3) << f;
    }
    EXPECT_NEAR(eval(L, "acos(-7)"), 3.14159265, 1e-6);
    // The library wrappers of game_lib.lua over the utility functions.
    ASSERT_TRUE(lua_script_include("game_lib", L, &pool));
    EXPECT_EQ(eval(L, "clamp(12, 0, 10)"), 10);
    EXPECT_EQ(eval(L, "distance_to_line(5, 5, 0, 0, 10, 0)"), 5);
}

TEST_F(lua_host, PrintGoesToTheDebugOutput)
{
    lua_State* L = make_state();
    ASSERT_NE(L, nullptr);
    lua_output_capture capture;
    ASSERT_TRUE(run(L, "print('hello', 3, true, nil)"));
    EXPECT_NE(capture.info.find("hello\t3\ttrue\tnil"), std::string::npos) << capture.info;
}

// A budget and usage the test sets, for the per-frame rule.
uint64_t g_fake_budget = 0;
uint64_t g_fake_used = 0;
uint64_t fake_budget()
{
    return g_fake_budget;
}
uint64_t fake_usage()
{
    return g_fake_used;
}

lua_host_gc_stats g_stats_at_thread;
uint32_t g_kill_hook_calls = 0;
uint8_t note_stats(lua_thread*, uint8_t*)
{
    g_stats_at_thread = lua_host_get_gc_stats();
    ++g_kill_hook_calls;
    return 0;
}

TEST_F(lua_host, PerFrameStepFollowsTheMemoryBudgetRule)
{
    struct row {
        uint64_t budget;
        double used_fraction;
        bool threads_run;
        uint64_t steps;  // per state, before the threads
        uint64_t full;   // per state, before the threads
    };
    const row rows[] = {
        {0, 0.0, false, 0, 0},         // no budget: nothing at all
        {8388608, 0.5, true, 0, 0},    // half: threads only
        {8388608, 0.7, true, 1, 0},    // above 60 %: one step on every state
        {8388608, 0.9, true, 0, 1},    // above 80 %: a full collection instead
        {8388608, 0.61, true, 1, 0},   //
        {8388608, 0.79, true, 1, 0},   //
        {8388608, 0.805, true, 0, 1},  //
    };
    for (const row& r : rows) {
        close_all();
        lua_host_init(script_heap_realloc, script_heap_free, fake_budget, fake_usage);
        g_fake_budget = r.budget;
        g_fake_used = static_cast<uint64_t>(r.used_fraction * static_cast<double>(r.budget));
        lua_State* a = make_state("a");
        lua_State* b = make_state("b");
        ASSERT_TRUE(a != nullptr && b != nullptr);
        ASSERT_TRUE(run(a, "function waiter() thread_yield() end"));
        lua_thread* t = script_thread_new("waiter", a, 0, 0);
        ASSERT_NE(t, nullptr);
        script_threads_set_kill_hook(note_stats);
        g_kill_hook_calls = 0;
        const lua_host_gc_stats before = lua_host_get_gc_stats();
        lua_scripts_update();
        script_threads_set_kill_hook(nullptr);
        EXPECT_EQ(g_kill_hook_calls, r.threads_run ? 1u : 0u) << r.used_fraction;
        if (r.threads_run) {
            EXPECT_EQ(g_stats_at_thread.steps - before.steps, 2 * r.steps) << r.used_fraction;
            EXPECT_EQ(g_stats_at_thread.full_collections - before.full_collections, 2 * r.full) << r.used_fraction;
            EXPECT_EQ(t->start_pending, 0) << r.used_fraction;
        } else {
            EXPECT_EQ(t->start_pending, 1);
        }
    }
}

}  // namespace
