// What the host's files share: the state records, the protected entries into
// Lua with the instruction budget, error reports and the hooks. Not for
// callers outside the script host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <lua5.1/lua.hpp>

#include "lib/lualib/lua_scripts/lua_scripts.h"

struct lua_thread;

// Byte count and quota of one state: the user data of its allocation
// function, so it stays put while the state table is packed.
struct lua_state_memory {
    uint64_t bytes;
    uint64_t quota;  // 0: none
    bool in_use;
};

struct lua_state_record {
    char name[LUA_STATE_NAME_SIZE];
    lua_State* state;
    lua_error_callback error_callback;
    lua_debug_hook hook;  // never set here: kept for the readers
    int32_t hook_mask;
    lua_state_memory* memory;
    char last_error[LUA_LAST_ERROR_SIZE];
};

// The record of a main state, or null.
lua_state_record* lua_host_record(lua_State* state);

// Calls into Lua made by the host. Each counts as an entry: the outermost
// one starts a fresh instruction budget and, while any runs, script
// allocations must leave the heap reserve free.
// lua_pcall with the traceback handler; on an error the message (with its
// traceback) is reported for `owner` and popped. Returns the status.
int lua_host_pcall(lua_State* L, int nargs, int nresults, lua_State* owner);
// lua_cpcall counted as an entry when `runs_script` (the function can reach
// script code); errors are reported for `owner` when it is not null.
int lua_host_cpcall(lua_State* L, lua_CFunction function, void* data, bool runs_script, lua_State* owner);
// lua_resume as an entry.
int lua_host_resume(lua_State* coroutine, int nargs);
// True while an entry is in progress.
bool lua_host_in_lua();

// The host's count hook, installed on every state and coroutine.
void lua_host_install_hook(lua_State* L);

// Sends "<state name>: <text>" to the debug output and keeps it as the
// state's last error.
void lua_host_report(lua_State* owner, const char* text);
// Appends " <message>\nstack traceback:" and one line per level of L's stack
// from `level` on to `out` (terminated, cut to size).
void lua_host_format_error(lua_State* L, const char* message, int level, char* out, size_t size);

// Name copies with the host's hooks; null when memory is short.
char* lua_host_copy_name(const char* name);
void lua_host_free_name(char* name);

// Pushes the main globals table of L's universe (kept in the registry when
// the state is made); no allocation.
void lua_host_push_globals(lua_State* L);
// Queues a script file for the include list (the Lua function `include`);
// false when refused.
bool lua_host_queue_include(const char* name);
// Counts of the collections the host issued (for the per-frame rule's tests).
struct lua_host_gc_stats {
    uint64_t full_collections;
    uint64_t steps;
};
lua_host_gc_stats lua_host_get_gc_stats();

bool lua_host_stack_dump_on();
// Dumps the coroutine's stack to the debug output.
void lua_host_stack_dump(lua_State* coroutine, int depth);

// The registration tables of the utility and debug functions.
struct lua_function_entry {
    const char* name;
    lua_CFunction function;
};
extern const lua_function_entry lua_utility_functions[];
extern const uint32_t lua_utility_function_count;
extern const lua_function_entry lua_debug_functions[];
extern const uint32_t lua_debug_function_count;

// The Lua-side functions of the script threads.
int lua_thread_new_function(lua_State* L);
int lua_thread_yield_function(lua_State* L);
int lua_thread_kill_function(lua_State* L);
int lua_thread_check_done_function(lua_State* L);
