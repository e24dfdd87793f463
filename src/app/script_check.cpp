#include "app/script_check.h"

#include <cstring>

#include "game/gamewide/packfile_table.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/lualib/lua_scripts/lua_scripts.h"
#include "lib/lualib/lua_scripts/script_heap.h"
#include "lib/lualib/lua_scripts/script_thread.h"

namespace {

// The gameplay state's error callback: failures are reported by the host.
void ignore_thread_error(lua_thread*) {}

// Held here, loaded as dynamic globals of "self_check".
const char k_threads_text[] =
    "frames_waited = 0\n"
    "waiting_done = false\n"
    "function wait_three_frames()\n"
    "    for i = 1, 3 do\n"
    "        thread_yield()\n"
    "        frames_waited = frames_waited + 1\n"
    "    end\n"
    "    waiting_done = true\n"
    "end\n"
    "function m99_main()\n"
    "    while true do thread_yield() end\n"
    "end\n";

const char k_endless_text[] =
    "local n = 0\n"
    "while true do\n"
    "    n = n + 1\n"
    "end\n";

bool global_is_true(lua_State* L, const char* name)
{
    return lua_dynamic_global_is_true(name, L);
}

}  // namespace

void check_scripts(check_counter& c)
{
    void* region = heap_alloc_locked(SCRIPT_HEAP_DEFAULT_SIZE, SCRIPT_HEAP_ALIGNMENT);
    const bool heap = region != nullptr && script_heap_set_region(region, SCRIPT_HEAP_DEFAULT_SIZE);
    lua_host_init(script_heap_realloc, script_heap_free, script_heap_budget, script_heap_used);
    const bool mounted = heap && packfile_table_mount_named("misc", nullptr, false, nullptr, nullptr);
    c.report(mounted, "script host over an 8 MiB script heap; cache/misc.qpf_pc mounted");
    if (!mounted) {
        return;
    }
    static fixed_mempool<64 * 1024> files("script files", 16);
    lua_State* L = lua_state_create("game play", &files, ignore_thread_error);
    if (L != nullptr) {
        lua_state_set_environment(L);
        lua_register_debug_functions(L);
    }
    c.report(L != nullptr && lua_function_exists("_GetAnyGlobalSilent", L),
             "\"game play\" state created: system_lib.lua loaded, environment set");
    if (L == nullptr) {
        return;
    }

    const bool loaded = lua_dynamic_globals_load(k_threads_text, sizeof(k_threads_text) - 1, "self_check", L, &files);
    lua_thread* waiter = loaded ? script_thread_new("wait_three_frames", L, 0, 0) : nullptr;
    lua_thread* mission = loaded ? script_thread_new("m99_main", L, 0, 0) : nullptr;
    int frames = 0;
    for (; frames < 10 && script_thread_count() > 1; ++frames) {
        lua_scripts_update();
    }
    report_text(c, waiter != nullptr && global_is_true(L, "waiting_done") && frames == 4,
                "a script thread yields across three frames and finishes on the fourth pass (%d passes)", frames);

    script_threads_kill_by_prefix("m99");
    lua_scripts_update();
    c.report(mission != nullptr && script_thread_count() == 0, "a thread killed by the prefix \"m99\" is released");

    const bool endless =
        lua_dynamic_globals_load(k_endless_text, sizeof(k_endless_text) - 1, "endless_check", L, &files);
    char where[96] = "";
    const char* error = lua_state_last_error(L);
    const size_t line = std::strcspn(error, "\n");
    std::memcpy(where, error, line < sizeof(where) - 1 ? line : sizeof(where) - 1);
    report_text(c, !endless && std::strstr(where, "endless_check:") != nullptr,
                "the instruction budget stops an endless script: \"%s\"", where);

    lua_state_close(L);
    lua_host_init(nullptr, nullptr, nullptr, nullptr);
    script_heap_set_region(nullptr, 0);
    heap_free_locked(region);
}
