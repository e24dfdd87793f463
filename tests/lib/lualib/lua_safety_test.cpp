// Scripts are outside input: every row of these tables is a hostile or
// broken script. Each must fail cleanly (a load answers false, a thread is
// released), with a report that names the file and line where it has one;
// the process lives, and closing the state gives back all its memory.
#include <string>
#include <vector>

#include "lua_test_support.h"

namespace {

class lua_safety : public lua_host_test {};

// The fixtures with a system script that lacks its functions.
class lua_broken_system_script : public lua_host_test {
protected:
    void mount_initial_scripts() override { mount_scripts({{"system_lib.lua", "_DynamicGlobals = {}\n"}}, false); }
};

// A precompiled chunk of `source`, made by a bare Lua state.
std::string precompiled(const char* source)
{
    lua_State* bare = luaL_newstate();
    std::string bytes;
    if (luaL_loadstring(bare, source) == 0) {
        lua_dump(
            bare,
            [](lua_State*, const void* p, size_t size, void* out) {
                static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
                return 0;
            },
            &bytes);
    }
    lua_close(bare);
    return bytes;
}

enum class how { dynamic_load, thread };

struct hostile_row {
    const char* name;
    how run_as;
    uint64_t budget;     // instructions
    const char* script;  // a dynamic-globals text; as a thread: defines `hostile`
    const char* report;  // expected in the warnings ("" when only the failure counts)
};

TEST_F(lua_safety, HostileScriptsFailCleanlyAndGiveBackTheirMemory)
{
    const hostile_row rows[] = {
        {"endless main chunk", how::dynamic_load, 200000, "while true do end",
         "endless_main_chunk:1: script budget exceeded"},
        {"endless thread", how::thread, 200000, "function hostile()\n while true do end\nend",
         "endless_thread:2: script budget exceeded"},
        {"budget swallowed by pcall", how::thread, 200000,
         "function hostile()\n while true do pcall(function() while true do end end) end\nend",
         "script budget exceeded"},
        {"budget swallowed in a coroutine", how::thread, 200000,
         "function hostile()\n local co = coroutine.create(function() while true do end end)\n"
         " while true do coroutine.resume(co) end\nend",
         "script budget exceeded"},
        {"string doubling", how::dynamic_load, 200000, "local s = 'x'\nwhile true do s = s .. s end",
         "not enough memory"},
        {"table growth in a thread", how::thread, 100000000,
         "function hostile()\n local t = {}\n local i = 0\n while true do i = i + 1 t[i] = {i, i, i} end\nend",
         "not enough memory"},
        {"deep recursion", how::dynamic_load, 10000000, "local function r(n) return 1 + r(n + 1) end\nr(1)",
         "stack overflow"},
        {"trimmed libraries", how::dynamic_load, 200000,
         "assert(dofile == nil and loadfile == nil and newproxy == nil and require == nil and module == nil)\n"
         "assert(io == nil and os == nil and debug == nil and package == nil and string == nil)\n"
         "assert(table == nil and math == nil)\nerror('all absent')",
         "trimmed_libraries:4: all absent"},
        {"error object not a string", how::thread, 200000, "function hostile() error({}) end", "not a string"},
        {"yield from a main chunk", how::dynamic_load, 200000, "thread_yield()", "yield across"},
    };
    for (const hostile_row& r : rows) {
        lua_host_set_instruction_budget(r.budget);
        std::string file = r.name;
        for (char& c : file) {
            c = c == ' ' ? '_' : c;
        }
        const uint64_t baseline = script_heap_used();
        lua_State* L = make_state();
        ASSERT_NE(L, nullptr) << r.name;
        lua_output_capture capture;
        if (r.run_as == how::dynamic_load) {
            EXPECT_FALSE(run(L, r.script, file.c_str())) << r.name;
        } else {
            ASSERT_TRUE(run(L, r.script, file.c_str())) << r.name;
            lua_thread* t = script_thread_new("hostile", L, 0, 0);
            ASSERT_NE(t, nullptr) << r.name;
            uint8_t error = 0;
            EXPECT_FALSE(script_thread_resume(&t, &error)) << r.name;
            EXPECT_EQ(error, 1) << r.name;
            EXPECT_EQ(t, nullptr) << r.name;
        }
        EXPECT_NE(capture.warnings.find(r.report), std::string::npos) << r.name << ": " << capture.warnings;
        EXPECT_EQ(lua_gettop(L), 0) << r.name;
        // The state is still usable afterwards.
        EXPECT_TRUE(run(L, "after = 1", "after")) << r.name;
        close_state(L);
        lua_states_collect_all();
        EXPECT_EQ(script_heap_used(), baseline) << r.name;
    }
}

TEST_F(lua_safety, PrecompiledChunksAreRefusedEverywhere)
{
    const std::string blob = precompiled("compiled_ran = true");
    ASSERT_FALSE(blob.empty());
    ASSERT_EQ(blob[0], LUA_SIGNATURE[0]);
    write_file("compiled.lua", blob);
    lua_State* L = make_state();
    ASSERT_NE(L, nullptr);
    lua_output_capture capture;
    EXPECT_FALSE(lua_script_load("compiled", L, &pool));
    EXPECT_FALSE(lua_dynamic_globals_load(blob.data(), blob.size(), "compiled", L, &pool));
    EXPECT_NE(capture.warnings.find("precompiled"), std::string::npos) << capture.warnings;
    // Through loadstring and load, from a script.
    lua_pushliteral(L, "blob");
    lua_pushlstring(L, blob.data(), blob.size());
    lua_rawset(L, LUA_GLOBALSINDEX);
    ASSERT_TRUE(run(L,
                    "local f, e = loadstring(blob)\n"
                    "by_loadstring = f == nil and e\n"
                    "local given = false\n"
                    "local g, e2 = load(function() if given then return nil end given = true return blob end)\n"
                    "by_load = g == nil and e2\n"
                    "local h = loadstring('text_ok = true')\n"
                    "h()\n"));
    EXPECT_EQ(string(L, "by_loadstring"), "precompiled chunks are refused");
    EXPECT_EQ(string(L, "by_load"), "precompiled chunks are refused");
    EXPECT_EQ(type_of(L, "compiled_ran"), LUA_TNIL);
    lua_getfield(L, LUA_GLOBALSINDEX, "text_ok");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_pop(L, 1);
}

TEST_F(lua_safety, IncludesOfNamesOutsideTheContentAreRefused)
{
    write_file("x.lua", std::string("escaped = true"));
    lua_State* L = make_state();
    ASSERT_NE(L, nullptr);
    lua_output_capture capture;
    ASSERT_TRUE(
        run(L, "include('../x') include('/etc/hostname') include('c:x') include('" + std::string(1030, 'y') + "')"));
    EXPECT_EQ(type_of(L, "escaped"), LUA_TNIL);
    EXPECT_NE(capture.warnings.find("include \"../x\" refused"), std::string::npos) << capture.warnings;
    EXPECT_NE(capture.warnings.find("include \"/etc/hostname\" refused"), std::string::npos);
    EXPECT_NE(capture.warnings.find("include \"c:x\" refused"), std::string::npos);
}

TEST_F(lua_broken_system_script, HostCallsFailWithoutPanic)
{
    lua_output_capture capture;
    lua_State* L = make_state();
    ASSERT_NE(L, nullptr);
    EXPECT_FALSE(lua_function_exists("print", L));
    EXPECT_FALSE(run(L, "x = 1"));
    EXPECT_NE(capture.warnings.find("_GetAnyGlobalSilent is not a function"), std::string::npos) << capture.warnings;
    lua_script_unload("x", L);
    EXPECT_FALSE(lua_dynamic_global_is_true("x", L));
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(lua_safety, ThreeHundredThreadNewCalls)
{
    lua_State* L = make_state();
    ASSERT_TRUE(run(L,
                    "function waiter() thread_yield() end\n"
                    "ids = {}\n"
                    "function spawner() for i = 1, 300 do ids[i] = thread_new('waiter') end end\n"));
    lua_thread* t = script_thread_new("spawner", L, 0, 0);
    script_thread_run(&t);
    // The spawner holds one record: 255 children fit, the 256th call fails.
    ASSERT_TRUE(run(L,
                    "ok = 0 for i = 1, 300 do if ids[i] ~= 65535 then ok = ok + 1 end end\n"
                    "first_refused = ids[256]\nlast_taken = ids[255]",
                    "count"));
    EXPECT_EQ(number(L, "ok"), 255);
    EXPECT_EQ(number(L, "first_refused"), SCRIPT_THREAD_NO_ID);
    EXPECT_EQ(script_thread_count(), 255u);
}

TEST_F(lua_safety, YieldResultsAfterAFirstRunWithArgumentsAreEmpty)
{
    lua_State* L = make_state();
    ASSERT_TRUE(run(L,
                    "function take(a, b, c, d, e)\n"
                    "    local x, y, z, w, v = thread_yield()\n"
                    "    got = tostring(a) .. tostring(x) .. tostring(v)\n"
                    "end\n"));
    lua_thread* t = script_thread_new("take", L, 0, 0);
    for (int i = 1; i <= 5; ++i) {
        script_thread_push_number(t, i);
    }
    script_thread_run(&t);
    lua_scripts_update();
    EXPECT_EQ(string(L, "got"), "1nilnil");
    EXPECT_EQ(script_thread_count(), 0u);
}

// With one state holding the heap up to its reserve, every host operation
// on another state works from the reserve or fails cleanly.
TEST_F(lua_safety, HeapFilledByOneStateLeavesTheHostWorking)
{
    lua_host_set_instruction_budget(100000000);
    lua_State* filler = make_state("filler");
    lua_State* other = make_state("other");
    ASSERT_TRUE(filler != nullptr && other != nullptr);
    // A plain script defines `small` raw in the globals.
    mount_scripts({{"small.lua", "function small(s) local t = {s} thread_yield() small_done = true end"}});
    ASSERT_TRUE(lua_script_load("small", other, &pool));
    lua_output_capture capture;
    // Holds everything it makes: big strings first, then small tables.
    EXPECT_FALSE(run(filler,
                     "local holder = {}\n"
                     "hold = holder\n"
                     "local s = 'x'\n"
                     "pcall(function() while true do s = s .. s holder[#holder + 1] = s end end)\n"
                     "while true do holder[1] = {holder[1]} end\n",
                     "filler"));
    EXPECT_NE(capture.warnings.find("not enough memory"), std::string::npos);
    const uint64_t free_bytes = script_heap_budget() - script_heap_used();
    EXPECT_LT(free_bytes, LUA_HEAP_RESERVE + 64 * 1024);

    // Raw creation takes its coroutine from the reserve; the first run looks
    // the function up through script code, which may find no memory left
    // and then fails like any script.
    lua_thread* t = script_thread_new("small", other, 1, 0);
    ASSERT_NE(t, nullptr);
    script_thread_push_string(t, "argument");
    EXPECT_EQ(t->argument_count, 1);
    script_thread_run(&t);
    lua_scripts_update();
    EXPECT_EQ(script_thread_count(), 0u);
    lua_script_load("a", other, &pool);
    lua_function_exists("small", other);
    lua_set_global_string_if_exists("hold", "replaced", other);
    ASSERT_TRUE(run(other, "include('a')", "includer"));
    EXPECT_TRUE(lua_script_include("kael_lib", other, &pool));
    // Closing the filler gives everything back.
    close_state(filler);
    lua_states_collect_all();
    EXPECT_TRUE(run(other, "local s = 'y' for i = 1, 20 do s = s .. s end big = s", "big"));
}

TEST_F(lua_safety, QuotaStopsOneStateOnly)
{
    lua_State* limited = make_state("limited");
    lua_State* free_state = make_state("free");
    ASSERT_TRUE(limited != nullptr && free_state != nullptr);
    ASSERT_TRUE(lua_state_set_quota(limited, 512 * 1024));
    const char* doubling = "local s = 'x' for i = 1, 20 do s = s .. s end big = s";
    lua_output_capture capture;
    EXPECT_FALSE(run(limited, doubling, "limited"));
    EXPECT_NE(capture.warnings.find("not enough memory"), std::string::npos);
    EXPECT_LE(lua_state_bytes(limited), 512u * 1024u);
    EXPECT_TRUE(run(free_state, doubling, "free")) << lua_state_last_error(free_state);
    EXPECT_GT(lua_state_bytes(free_state), 1024u * 1024u);
    EXPECT_FALSE(lua_state_set_quota(nullptr, 1));
}

}  // namespace
