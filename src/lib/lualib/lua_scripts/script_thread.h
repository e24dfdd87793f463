// Script threads: a global Lua function run as a coroutine that can wait
// across frames (it calls thread_yield and is resumed once a frame by the
// host's per-frame step until it returns). All threads of all states live in
// one table of 256 records. Records stay in their slots for their whole
// life, so a lua_thread* names its thread until that thread is released;
// the pass order is kept in a packed list (append at the end, removal moves
// the last entry into the freed place).
//
// Main thread only, no locks. Resumes nest (a thread may start another with
// thread_new) up to 16 deep.
#pragma once

#include <cstdint>

struct lua_State;

constexpr uint32_t SCRIPT_THREAD_MAX = 256;
constexpr uint32_t SCRIPT_THREAD_RUNNING_MAX = 16;
constexpr uint16_t SCRIPT_THREAD_NO_ID = 65535;  // thread_new's failure; never handed out as an id
constexpr uint32_t SCRIPT_THREAD_PREFIX_MAX = 62;
constexpr int32_t SCRIPT_THREAD_ARGUMENTS_MAX = 19;  // what a new coroutine holds without growing

// Bits of lua_thread::flags.
constexpr uint16_t SCRIPT_THREAD_RESUMED = 0x01;   // resumed during the current pass
constexpr uint16_t SCRIPT_THREAD_HOLD = 0x02;      // never resumed while set
constexpr uint16_t SCRIPT_THREAD_KILLED = 0x04;    // released at its next visit
constexpr uint16_t SCRIPT_THREAD_BOUND = 0x08;     // bound to a game object (the game's hooks)
constexpr uint16_t SCRIPT_THREAD_EXTERNAL = 0x10;  // a record kept outside the table: never resumed

struct lua_thread {
    uint16_t id;
    lua_State* coroutine;
    lua_State* owner;
    uint8_t start_pending;  // 1 until the first resume has pushed the function
    char* function_name;    // owned copy (the host's realloc and free hooks)
    int32_t user_value;     // owner-defined tag (a UI document's handle), else 0 or inherited
    uint16_t flags;
    int32_t argument_count;  // arguments pushed for the first resume
    // Host bookkeeping.
    int32_t anchor;       // registry reference keeping the coroutine alive
    uint16_t slot;        // index in the record table
    uint8_t in_use;       // the slot holds a live record
    uint8_t running;      // resumes of this record in progress
    uint8_t release_due;  // released while running: the returning resume releases it
};

// Returns 1 to release the thread instead of resuming it; `error` may be null.
using script_thread_kill_hook = uint8_t (*)(lua_thread* thread, uint8_t* error);
// Returns 1 to skip the thread this time.
using script_thread_hold_hook = uint8_t (*)(lua_thread* thread);

// A new thread for the global Lua function `name` of `state` (looked up raw
// when either raw flag is set, else through the globals' __index), not yet
// run. Null when the name is null, 256 threads exist, there is no state, the
// global is not a Lua function, or memory is short.
lua_thread* script_thread_new(const char* name, lua_State* state, uint8_t raw_a, uint8_t raw_b);
// The same on the parent's owner state, with the parent's user value.
lua_thread* script_thread_new_child(const char* name, lua_thread* parent, uint8_t raw_a, uint8_t raw_b);
// The common body: the state wins over the parent's owner.
lua_thread* script_thread_create(const char* name, lua_thread* parent, uint8_t raw_a, uint8_t raw_b, lua_State* state);

// Arguments for the first run, in order (at most SCRIPT_THREAD_ARGUMENTS_MAX).
// Each counts one argument; past the limit or after the first run nothing is
// pushed and nothing counted.
void script_thread_push_bool(lua_thread* thread, uint8_t value);
void script_thread_push_nil(lua_thread* thread);
void script_thread_push_float(lua_thread* thread, float value);
void script_thread_push_number(lua_thread* thread, double value);
void script_thread_push_string(lua_thread* thread, const char* text);  // null pushes nil

// Resumes the thread at once unless the variable is null or the record
// external; the variable becomes null when the thread is released.
void script_thread_run(lua_thread** thread);
// One resume. True while the thread is alive and kept (also when it was
// skipped: resumed already this pass, held, or nested too deep); false when it
// was released (the variable is then null) or is external. *error (optional)
// tells whether the resume failed.
bool script_thread_resume(lua_thread** thread, uint8_t* error = nullptr);
// The per-frame pass over every thread.
void script_threads_update();
// Releases the thread and nulls the variable. A thread whose resume is in
// progress is only marked; the resume releases it when it returns.
void script_thread_release(lua_thread** thread);

// The innermost thread whose resume is in progress, or null.
lua_thread* script_thread_current();
// The live, not killed thread with that id, or null.
lua_thread* script_thread_find(uint16_t id);
// The live, not killed thread whose coroutine is `state`, or null.
lua_thread* script_thread_from_state(lua_State* state);
bool script_thread_is_alive(const lua_thread* thread);
uint32_t script_thread_count();
// The thread at `index` of the pass order (index below the count).
lua_thread* script_thread_at(uint32_t index);

// Marks killed every thread whose function name starts with prefix + "_"
// (case-sensitive; nothing for a prefix of more than 62 characters).
void script_threads_kill_by_prefix(const char* prefix);
void script_threads_kill_by_value(int32_t value);
// Releases every thread owned by the state (the state is closing).
void script_threads_release_state(lua_State* state);
void script_threads_set_kill_hook(script_thread_kill_hook hook);
void script_threads_set_hold_hook(script_thread_hold_hook hook);
// Forgets every record without touching Lua (the host's start-up): depth 0,
// count 0, id counter 0.
void script_threads_reset();
