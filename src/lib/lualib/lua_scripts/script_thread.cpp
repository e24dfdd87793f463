#include "lib/lualib/lua_scripts/script_thread.h"

#include <cstdio>
#include <cstring>

#include "lib/lualib/lua_scripts/lua_host_internal.h"

// Host code between a lua_* call that can raise and its return holds no
// object with a destructor: Lua raises with longjmp.

namespace {

struct thread_table {
    bool ready = false;
    lua_thread records[SCRIPT_THREAD_MAX];
    uint16_t free_slots[SCRIPT_THREAD_MAX];
    uint32_t free_count = 0;
    // Pass order: packed slot numbers of the live records.
    uint16_t order[SCRIPT_THREAD_MAX];
    uint32_t count = 0;
    lua_thread* running[SCRIPT_THREAD_RUNNING_MAX];
    uint32_t depth = 0;
    uint16_t next_id = 0;
    script_thread_kill_hook kill_hook = nullptr;
    script_thread_hold_hook hold_hook = nullptr;
};

thread_table g_threads;

void ensure_ready()
{
    if (!g_threads.ready) {
        script_threads_reset();
    }
}

bool id_in_use(uint16_t id)
{
    for (uint32_t i = 0; i < g_threads.count; ++i) {
        if (g_threads.records[g_threads.order[i]].id == id) {
            return true;
        }
    }
    return false;
}

// The next free id; 65535 is never handed out (it is thread_new's failure).
uint16_t take_id()
{
    for (;;) {
        const uint16_t id = g_threads.next_id;
        g_threads.next_id = static_cast<uint16_t>(id + 1 == SCRIPT_THREAD_NO_ID ? 0 : id + 1);
        if (!id_in_use(id)) {
            return id;
        }
    }
}

struct lookup_request {
    const char* name;
    bool keep;  // anchor the value in the registry
    bool lua_function;
    int ref;
};

// Under lua_cpcall: the globals' __index may run script code.
int lookup_function(lua_State* L)
{
    auto* request = static_cast<lookup_request*>(lua_touserdata(L, 1));
    lua_getfield(L, LUA_GLOBALSINDEX, request->name);
    request->lua_function = lua_isfunction(L, -1) && !lua_iscfunction(L, -1);
    if (request->keep) {
        request->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    return 0;
}

bool is_lua_function(lua_State* L, const char* name, bool raw, lua_State* owner)
{
    if (raw) {
        lua_pushstring(L, name);
        lua_rawget(L, LUA_GLOBALSINDEX);
        const bool found = lua_isfunction(L, -1) && !lua_iscfunction(L, -1);
        lua_pop(L, 1);
        return found;
    }
    lookup_request request{name, false, false, LUA_NOREF};
    return lua_host_cpcall(L, lookup_function, &request, true, owner) == 0 && request.lua_function;
}

// `make_on` is where the coroutine is made: the owner state for native
// callers, the calling coroutine for thread_new (so that a memory error is
// raised inside the running resume).
lua_thread* create_thread(const char* name, lua_thread* parent, uint8_t raw_a, uint8_t raw_b, lua_State* state,
                          lua_State* make_on)
{
    ensure_ready();
    if (name == nullptr || g_threads.count >= SCRIPT_THREAD_MAX) {
        return nullptr;
    }
    lua_State* owner = state != nullptr ? state : (parent != nullptr ? parent->owner : nullptr);
    if (owner == nullptr) {
        return nullptr;
    }
    if (make_on == nullptr) {
        make_on = owner;
    }
    if (!is_lua_function(make_on, name, raw_a != 0 || raw_b != 0, owner)) {
        return nullptr;
    }
    lua_State* coroutine = lua_newthread(make_on);
    const int anchor = luaL_ref(make_on, LUA_REGISTRYINDEX);
    char* copy = lua_host_copy_name(name);
    if (copy == nullptr) {
        luaL_unref(make_on, LUA_REGISTRYINDEX, anchor);
        return nullptr;
    }
    if (make_on != owner) {
        lua_host_push_globals(coroutine);
        lua_replace(coroutine, LUA_GLOBALSINDEX);
    }
    lua_host_install_hook(coroutine);
    const uint16_t slot = g_threads.free_slots[--g_threads.free_count];
    lua_thread& t = g_threads.records[slot];
    t = lua_thread{};
    t.id = take_id();
    t.coroutine = coroutine;
    t.owner = owner;
    t.start_pending = 1;
    t.function_name = copy;
    t.user_value = parent != nullptr ? parent->user_value : 0;
    t.anchor = anchor;
    t.slot = slot;
    t.in_use = 1;
    g_threads.order[g_threads.count++] = slot;
    return &t;
}

// A new coroutine has LUA_MINSTACK free slots. Arguments and the function
// stay within them: growing the stack of a coroutine that is not running
// would raise a memory error with nothing to catch it.
constexpr int ARGUMENTS_MAX = SCRIPT_THREAD_ARGUMENTS_MAX;
static_assert(SCRIPT_THREAD_ARGUMENTS_MAX == LUA_MINSTACK - 1);

bool push_room(lua_thread* thread)
{
    return thread != nullptr && thread->coroutine != nullptr && thread->start_pending != 0 &&
           lua_gettop(thread->coroutine) < ARGUMENTS_MAX;
}

void report_thread_error(lua_thread* t)
{
    lua_State* co = t->coroutine;
    const char* message = lua_type(co, -1) == LUA_TSTRING ? lua_tostring(co, -1) : "(error object is not a string)";
    // Lua 5.1 does not unwind a failed coroutine: its levels are still there.
    char text[LUA_LAST_ERROR_SIZE * 2];
    lua_host_format_error(co, message, 0, text, sizeof(text));
    char report[LUA_LAST_ERROR_SIZE * 2 + 128];
    std::snprintf(report, sizeof(report), "thread %s: %s", t->function_name, text);
    lua_host_report(t->owner, report);
}

// Steps 6 to 12 of a resume: start or continue the coroutine, then keep,
// or report and release. True while the thread is alive.
bool run_thread(lua_thread** var, uint8_t* error_flag)
{
    lua_thread* t = *var;
    lua_State* co = t->coroutine;
    int nargs = 0;
    if (t->start_pending != 0) {
        lookup_request request{t->function_name, true, false, LUA_NOREF};
        if (lua_host_cpcall(co, lookup_function, &request, true, t->owner) == 0) {
            lua_rawgeti(co, LUA_REGISTRYINDEX, request.ref);
            luaL_unref(co, LUA_REGISTRYINDEX, request.ref);
        } else {
            lua_pushnil(co);  // the resume fails on it and takes the error path
        }
        lua_insert(co, -(t->argument_count + 1));
        t->start_pending = 0;
        // Arguments go with the first resume only: after a yield the
        // coroutine may hold fewer values than were pushed then.
        nargs = t->argument_count;
    }
    t->flags |= SCRIPT_THREAD_RESUMED;
    g_threads.running[g_threads.depth++] = t;
    ++t->running;
    const int status = lua_host_resume(co, nargs);
    --t->running;
    --g_threads.depth;
    const bool error = status > LUA_YIELD;
    if (error_flag != nullptr) {
        *error_flag = error ? 1 : 0;
    }
    if (status == LUA_YIELD && t->release_due == 0) {
        if (lua_host_stack_dump_on()) {
            lua_host_stack_dump(co, 0);
        }
        return true;
    }
    if (error) {
        report_thread_error(t);
        const lua_error_callback callback = lua_state_get_error_callback(t->owner);
        if (callback != nullptr) {
            callback(t);
        }
    }
    // Returned (status 0): finished, whatever values it returned.
    script_thread_release(var);
    return false;
}

// A Lua number that names a thread: a whole number in 0..65534.
bool thread_id_argument(lua_State* L, uint16_t* id)
{
    if (lua_type(L, 1) != LUA_TNUMBER) {
        return false;
    }
    const double value = lua_tonumber(L, 1);
    if (!(value >= 0.0 && value < SCRIPT_THREAD_NO_ID) || value != static_cast<double>(static_cast<int32_t>(value))) {
        return false;
    }
    *id = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

lua_thread* script_thread_new(const char* name, lua_State* state, uint8_t raw_a, uint8_t raw_b)
{
    return create_thread(name, nullptr, raw_a, raw_b, state, nullptr);
}

lua_thread* script_thread_new_child(const char* name, lua_thread* parent, uint8_t raw_a, uint8_t raw_b)
{
    if (parent == nullptr || parent->owner == nullptr) {
        return nullptr;
    }
    return create_thread(name, parent, raw_a, raw_b, nullptr, nullptr);
}

lua_thread* script_thread_create(const char* name, lua_thread* parent, uint8_t raw_a, uint8_t raw_b, lua_State* state)
{
    return create_thread(name, parent, raw_a, raw_b, state, nullptr);
}

void script_thread_push_bool(lua_thread* thread, uint8_t value)
{
    if (push_room(thread)) {
        lua_pushboolean(thread->coroutine, value != 0);
        ++thread->argument_count;
    }
}

void script_thread_push_nil(lua_thread* thread)
{
    if (push_room(thread)) {
        lua_pushnil(thread->coroutine);
        ++thread->argument_count;
    }
}

void script_thread_push_float(lua_thread* thread, float value)
{
    script_thread_push_number(thread, value);
}

void script_thread_push_number(lua_thread* thread, double value)
{
    if (push_room(thread)) {
        lua_pushnumber(thread->coroutine, value);
        ++thread->argument_count;
    }
}

void script_thread_push_string(lua_thread* thread, const char* text)
{
    if (push_room(thread)) {
        lua_pushstring(thread->coroutine, text);  // null pushes nil
        ++thread->argument_count;
    }
}

void script_thread_run(lua_thread** thread)
{
    if (thread != nullptr && *thread != nullptr && ((*thread)->flags & SCRIPT_THREAD_EXTERNAL) == 0) {
        script_thread_resume(thread, nullptr);
    }
}

bool script_thread_resume(lua_thread** thread, uint8_t* error)
{
    if (error != nullptr) {
        *error = 0;
    }
    if (thread == nullptr || *thread == nullptr) {
        return false;
    }
    lua_thread* t = *thread;
    if ((t->flags & SCRIPT_THREAD_EXTERNAL) != 0) {
        return false;
    }
    if ((t->flags & SCRIPT_THREAD_KILLED) != 0 ||
        (g_threads.kill_hook != nullptr && g_threads.kill_hook(t, error) == 1)) {
        script_thread_release(thread);
        return false;
    }
    if ((t->flags & (SCRIPT_THREAD_RESUMED | SCRIPT_THREAD_HOLD)) != 0 ||
        (g_threads.hold_hook != nullptr && g_threads.hold_hook(t) == 1)) {
        return true;
    }
    // Running already (a nested resume of itself) or nested too deep: left
    // for a later pass.
    if (t->running != 0 || g_threads.depth >= SCRIPT_THREAD_RUNNING_MAX) {
        return true;
    }
    return run_thread(thread, error);
}

void script_threads_update()
{
    ensure_ready();
    for (uint32_t i = 0; i < g_threads.count;) {
        lua_thread* t = &g_threads.records[g_threads.order[i]];
        t->flags &= static_cast<uint16_t>(~SCRIPT_THREAD_RESUMED);
        if (lua_state_is_paused(t->owner) || t->running != 0) {
            ++i;
            continue;
        }
        lua_thread* var = t;
        if ((t->flags & SCRIPT_THREAD_KILLED) != 0 ||
            (g_threads.kill_hook != nullptr && g_threads.kill_hook(t, nullptr) == 1)) {
            script_thread_release(&var);
            continue;  // index i now holds the former last record
        }
        if ((t->flags & (SCRIPT_THREAD_HOLD | SCRIPT_THREAD_RESUMED)) != 0 ||
            (g_threads.hold_hook != nullptr && g_threads.hold_hook(t) == 1) ||
            g_threads.depth >= SCRIPT_THREAD_RUNNING_MAX) {
            ++i;
            continue;
        }
        if (run_thread(&var, nullptr)) {
            ++i;
        }
    }
}

void script_thread_release(lua_thread** thread)
{
    if (thread == nullptr || *thread == nullptr) {
        return;
    }
    lua_thread* t = *thread;
    *thread = nullptr;
    if (t->in_use == 0 || (t->flags & SCRIPT_THREAD_EXTERNAL) != 0) {
        return;
    }
    if (t->running != 0) {
        // Its coroutine is running: unanchoring it now would let the
        // collector take it. The returning resume releases it.
        t->release_due = 1;
        t->flags |= SCRIPT_THREAD_KILLED;
        return;
    }
    luaL_unref(t->owner, LUA_REGISTRYINDEX, t->anchor);
    lua_host_free_name(t->function_name);
    for (uint32_t i = 0; i < g_threads.count; ++i) {
        if (g_threads.order[i] == t->slot) {
            g_threads.order[i] = g_threads.order[--g_threads.count];
            break;
        }
    }
    g_threads.free_slots[g_threads.free_count++] = t->slot;
    const uint16_t slot = t->slot;
    *t = lua_thread{};
    t->slot = slot;
}

lua_thread* script_thread_current()
{
    return g_threads.depth > 0 ? g_threads.running[g_threads.depth - 1] : nullptr;
}

lua_thread* script_thread_find(uint16_t id)
{
    for (uint32_t i = 0; i < g_threads.count; ++i) {
        lua_thread* t = &g_threads.records[g_threads.order[i]];
        if (t->id == id && (t->flags & SCRIPT_THREAD_KILLED) == 0) {
            return t;
        }
    }
    return nullptr;
}

lua_thread* script_thread_from_state(lua_State* state)
{
    for (uint32_t i = 0; i < g_threads.count; ++i) {
        lua_thread* t = &g_threads.records[g_threads.order[i]];
        if (t->coroutine == state && (t->flags & SCRIPT_THREAD_KILLED) == 0) {
            return t;
        }
    }
    return nullptr;
}

bool script_thread_is_alive(const lua_thread* thread)
{
    if (thread == nullptr || thread->coroutine == nullptr) {
        return false;
    }
    lua_Debug info;
    return thread->start_pending != 0 || lua_getstack(thread->coroutine, 0, &info) != 0 ||
           lua_gettop(thread->coroutine) != 0;
}

uint32_t script_thread_count()
{
    return g_threads.count;
}

lua_thread* script_thread_at(uint32_t index)
{
    return index < g_threads.count ? &g_threads.records[g_threads.order[index]] : nullptr;
}

void script_threads_kill_by_prefix(const char* prefix)
{
    if (prefix == nullptr || std::strlen(prefix) > SCRIPT_THREAD_PREFIX_MAX) {
        return;
    }
    char head[SCRIPT_THREAD_PREFIX_MAX + 2];
    std::snprintf(head, sizeof(head), "%s_", prefix);
    const size_t length = std::strlen(head);
    for (uint32_t i = 0; i < g_threads.count; ++i) {
        lua_thread* t = &g_threads.records[g_threads.order[i]];
        if (std::strncmp(t->function_name, head, length) == 0) {
            t->flags |= SCRIPT_THREAD_KILLED;
        }
    }
}

void script_threads_kill_by_value(int32_t value)
{
    for (uint32_t i = 0; i < g_threads.count; ++i) {
        lua_thread* t = &g_threads.records[g_threads.order[i]];
        if (t->user_value == value) {
            t->flags |= SCRIPT_THREAD_KILLED;
        }
    }
}

void script_threads_release_state(lua_State* state)
{
    for (uint32_t i = 0; i < g_threads.count;) {
        lua_thread* t = &g_threads.records[g_threads.order[i]];
        if (t->owner != state) {
            ++i;
            continue;
        }
        // The state is closing: even a running record goes now.
        t->running = 0;
        script_thread_release(&t);
    }
}

void script_threads_set_kill_hook(script_thread_kill_hook hook)
{
    g_threads.kill_hook = hook;
}

void script_threads_set_hold_hook(script_thread_hold_hook hook)
{
    g_threads.hold_hook = hook;
}

void script_threads_reset()
{
    g_threads.ready = true;
    for (uint32_t i = 0; i < SCRIPT_THREAD_MAX; ++i) {
        g_threads.records[i] = lua_thread{};
        g_threads.records[i].slot = static_cast<uint16_t>(i);
        // Slot 0 is handed out first.
        g_threads.free_slots[i] = static_cast<uint16_t>(SCRIPT_THREAD_MAX - 1 - i);
    }
    g_threads.free_count = SCRIPT_THREAD_MAX;
    g_threads.count = 0;
    g_threads.depth = 0;
    g_threads.next_id = 0;
}

// ---- the Lua side ----

int lua_thread_new_function(lua_State* L)
{
    lua_thread* caller = script_thread_current();
    const int count = lua_gettop(L);
    const char* name = count >= 1 ? lua_tostring(L, 1) : nullptr;
    if (caller == nullptr || g_threads.depth >= SCRIPT_THREAD_RUNNING_MAX || name == nullptr ||
        !lua_function_exists(name, L)) {
        lua_pushnumber(L, SCRIPT_THREAD_NO_ID);
        return 1;
    }
    lua_thread* t = create_thread(name, nullptr, 0, 0, caller->owner, L);
    if (t == nullptr) {
        lua_pushnumber(L, SCRIPT_THREAD_NO_ID);
        return 1;
    }
    t->user_value = caller->user_value;
    if (count > 1) {
        if (count - 1 > ARGUMENTS_MAX) {
            script_thread_release(&t);
            lua_pushnumber(L, SCRIPT_THREAD_NO_ID);
            return 1;
        }
        lua_xmove(L, t->coroutine, count - 1);
        t->argument_count = count - 1;
    }
    const uint16_t id = t->id;
    script_thread_resume(&t, nullptr);
    lua_pushnumber(L, t != nullptr ? id : SCRIPT_THREAD_NO_ID);
    return 1;
}

int lua_thread_yield_function(lua_State* L)
{
    return lua_yield(L, 0);
}

int lua_thread_kill_function(lua_State* L)
{
    uint16_t id = 0;
    if (thread_id_argument(L, &id)) {
        lua_thread* t = script_thread_find(id);
        if (t != nullptr) {
            t->flags |= SCRIPT_THREAD_KILLED;
        }
    }
    return 0;
}

int lua_thread_check_done_function(lua_State* L)
{
    uint16_t id = 0;
    lua_pushboolean(L, !thread_id_argument(L, &id) || script_thread_find(id) == nullptr);
    return 1;
}
