// Loads the input as a dynamic-globals text into a fresh state over a 1 MiB
// script heap with an instruction budget of 100,000, starts every global Lua
// function the text defined as a script thread, runs ten passes and closes
// the state: the heap's usage must be back where it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz_content_dir.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/lualib/lua_scripts/lua_host_internal.h"
#include "lib/lualib/lua_scripts/script_heap.h"
#include "lib/lualib/lua_scripts/script_thread.h"

namespace {

constexpr uint64_t HEAP_SIZE = 1024 * 1024;
constexpr int MAX_FUNCTIONS = 64;

struct fuzz_setup {
    mempool* pool;
};

fuzz_setup& setup()
{
    static fuzz_setup s = [] {
        const std::filesystem::path& dir = fuzz_content_folder("skyline_lua_script_fuzz");
        std::ifstream in(std::string(SKYLINE_SCRIPTS_DIR) + "/system_lib.lua", std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        fuzz_write_file(dir / "system_lib.lua", text.data(), text.size());
        void* region = heap_alloc_locked(HEAP_SIZE, SCRIPT_HEAP_ALIGNMENT);
        script_heap_set_region(region, HEAP_SIZE);
        static uint8_t block[64 * 1024];
        static mempool pool(block, sizeof(block), "fuzz files", 16, 0);
        return fuzz_setup{&pool};
    }();
    return s;
}

// Names of the Lua functions in a table (read raw), appended to `names`.
void collect_functions(lua_State* L, int table, char (*names)[64], int* count)
{
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
        if (*count < MAX_FUNCTIONS && lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1) &&
            !lua_iscfunction(L, -1)) {
            std::snprintf(names[*count], sizeof(names[0]), "%s", lua_tostring(L, -2));
            ++*count;
        }
        lua_pop(L, 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_setup& s = setup();
    lua_host_init(script_heap_realloc, script_heap_free, script_heap_budget, script_heap_used);
    lua_host_set_instruction_budget(100000);
    const uint64_t baseline = script_heap_used();
    lua_State* L = lua_state_create("fuzz", s.pool, nullptr);
    if (L == nullptr) {
        return 0;
    }
    lua_state_set_environment(L);
    lua_dynamic_globals_load(reinterpret_cast<const char*>(data), size, "fuzz_input", L, s.pool);
    // The functions it defined: in its dynamic table, or raw in the globals.
    char names[MAX_FUNCTIONS][64];
    int count = 0;
    lua_pushliteral(L, "_DynamicGlobals");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1)) {
        lua_pushliteral(L, "fuzz_input.lua");
        lua_rawget(L, -2);
        if (lua_istable(L, -1)) {
            collect_functions(L, lua_gettop(L), names, &count);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    for (int i = 0; i < count; ++i) {
        script_thread_new(names[i], L, 0, 0);
    }
    for (int pass = 0; pass < 10; ++pass) {
        lua_scripts_update();
    }
    lua_state_close(L);
    if (script_heap_used() != baseline) {
        std::fprintf(stderr, "script heap usage %llu after closing, %llu before\n",
                     static_cast<unsigned long long>(script_heap_used()), static_cast<unsigned long long>(baseline));
        std::abort();
    }
    return 0;
}
