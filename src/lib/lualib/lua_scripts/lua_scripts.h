// The Lua script host: owns every Lua 5.1 state of the program (at most
// four), loads script files into them through the file layer, gives each the
// same small set of native functions, keeps all their memory in the script
// heap and drives garbage collection and the script threads once a frame.
//
// Scripts are outside input (they arrive in packfiles, by names taken from
// saves, co-op joins and UI documents), so every state opens the base
// library only, with dofile, loadfile and newproxy removed and precompiled
// chunks refused; names must be content names; a state runs under an
// instruction budget and, while a script runs, must leave a reserve of the
// heap free; every call into Lua that can run script code or raise an
// error is protected. Errors are reported to the debug output (channel
// "lua", warning level) as "<state name>: <file>:<line>: <message>" with a
// short traceback, and the state's last error text is kept.
//
// Main thread only, except the script heap (script_heap.h).
#pragma once

#include <cstdint>

struct lua_State;
struct lua_Debug;
struct lua_thread;
class v_allocator;

constexpr uint32_t LUA_MAX_STATES = 4;
constexpr uint32_t LUA_STATE_NAME_SIZE = 32;  // 31 characters and the terminator
constexpr uint32_t LUA_MAX_INCLUDES = 64;
constexpr uint32_t LUA_FILE_NAME_MAX = 1023;  // characters of a script file name, ".lua" included
constexpr uint32_t LUA_LAST_ERROR_SIZE = 512;
// While a script runs, an allocation that would leave less than this much of
// the script heap free fails inside the script; the host's own allocations
// between script runs may use it.
constexpr uint64_t LUA_HEAP_RESERVE = 256 * 1024;
constexpr uint64_t LUA_DEFAULT_INSTRUCTION_BUDGET = 10000000;

// Allocation hooks of all states and of the include list. A null block
// allocates; the tag is the caller's allocation category (unused).
using lua_realloc_hook = void* (*)(void* block, uint64_t size, uint32_t tag);
using lua_free_hook = void (*)(void* block);
// Byte counts of the script memory (budget, usage).
using lua_bytes_function = uint64_t (*)();
// Called with the record of a thread of the state that failed.
using lua_error_callback = void (*)(lua_thread* thread);
using lua_debug_hook = void (*)(lua_State* state, lua_Debug* info);

// Installs the hooks (any null: the C library's realloc and free, no budget
// and no usage function), empties the state and pause tables and the
// thread table. States still open are forgotten, not closed.
void lua_host_init(lua_realloc_hook realloc_hook, lua_free_hook free_hook, lua_bytes_function budget,
                   lua_bytes_function usage);
// Instructions a script may run from the moment the host enters Lua until
// control comes back (a load, a thread's resume, a call): past it the script
// fails with "script budget exceeded". 0 restores the default.
void lua_host_set_instruction_budget(uint64_t instructions);
// The stack-dump switch (off at start): dumps every live thread's stack to
// the debug output (info level) after each resume.
void lua_host_set_stack_dump(bool on);

// A new state named `name` (cut to 31 characters): the base library, the
// utility functions, "system_lib.lua" loaded and its includes. Null when four
// states exist, the allocator is null or the state cannot be set up. The
// allocator holds each script file's text while it loads.
lua_State* lua_state_create(const char* name, v_allocator* allocator, lua_error_callback error_callback);
// Drops the state's pauses, releases its threads, removes its record and
// closes it. Null is ignored.
void lua_state_close(lua_State* state);
// Caps the bytes the state may hold (0: no cap, the default); past it the
// state's allocations fail as if the heap were used up. False for an unknown state.
bool lua_state_set_quota(lua_State* state, uint64_t bytes);
// Bytes the state holds now; 0 for an unknown state.
uint64_t lua_state_bytes(lua_State* state);
// The last error reported for the state ("" when none or unknown state).
const char* lua_state_last_error(lua_State* state);
uint32_t lua_state_count();

// Loads and runs a script file (".lua" appended when missing). False when a
// name is refused, the file is missing or precompiled, or the chunk fails to
// compile or run. While the chunk runs the allocator is locked: a script
// queues other files with `include` instead.
bool lua_script_load(const char* file, lua_State* state, v_allocator* allocator);
// lua_script_load, then the files queued with `include`; true when the file
// itself loaded.
bool lua_script_include(const char* file, lua_State* state, v_allocator* allocator);
// Sends reads of absent globals to _GetDynamicGlobal and writes of new ones
// to _CatchNilAssignment; the strict form sends them to
// _CatchUndefinedGlobalWrite, which refuses them outside a dynamic load.
void lua_state_set_environment(lua_State* state);
void lua_state_set_environment_strict(lua_State* state);
// Runs a script text as the dynamic globals of `file`, recording the globals
// it defines, then its includes. False on any failure (the queued includes
// are then dropped).
bool lua_dynamic_globals_load(const char* text, uint64_t length, const char* file, lua_State* state,
                              v_allocator* allocator);
// Removes the globals that the dynamic load of `file` defined.
void lua_script_unload(const char* file, lua_State* state);
// Truth of the first dynamic global called `name`; false when none.
bool lua_dynamic_global_is_true(const char* name, lua_State* state);
// Set the global only when it exists (not nil), raw.
void lua_set_global_bool_if_exists(const char* name, uint8_t value, lua_State* state);
void lua_set_global_string_if_exists(const char* name, const char* text, lua_State* state);
// True when `name` is a function, also a dynamic global (through
// _GetAnyGlobalSilent). The state may be a thread's coroutine.
bool lua_function_exists(const char* name, lua_State* state);

// Flag 1 pauses (nested), anything else undoes one pause. The threads of a
// paused state are not resumed.
void lua_state_set_paused(lua_State* state, uint8_t flag);
bool lua_state_is_paused(lua_State* state);

// A full collection of every state.
void lua_states_collect_all();
// The per-frame step: collection by the memory budget rule, then the threads.
void lua_scripts_update();

lua_error_callback lua_state_get_error_callback(lua_State* state);
// The record's debug hook (none is ever set: null and mask 0).
lua_debug_hook lua_state_get_hook(lua_State* state, int32_t* mask);

// The 24 utility functions and the five debug functions.
void lua_register_utility_functions(lua_State* state);
void lua_register_debug_functions(lua_State* state);
