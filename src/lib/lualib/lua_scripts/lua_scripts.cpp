#include "lib/lualib/lua_scripts/lua_scripts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/strings/string_util.h"
#include "lib/lualib/lua_scripts/lua_host_internal.h"
#include "lib/lualib/lua_scripts/script_thread.h"

// Host code between a lua_* call that can raise and its return holds no
// object with a destructor: Lua raises with longjmp.

namespace {

constexpr int HOOK_PERIOD = 1000;  // instructions between two budget checks
constexpr char SYSTEM_SCRIPT[] = "system_lib.lua";
constexpr char LUA_SUFFIX[] = ".lua";
constexpr uint32_t PAUSE_SLOTS = 4;

void* crt_realloc(void* block, uint64_t size, uint32_t)
{
    return std::realloc(block, size);
}

void crt_free(void* block)
{
    std::free(block);
}

struct pause_slot {
    lua_State* state;
    int32_t count;
};

struct host_data {
    lua_realloc_hook realloc_hook = crt_realloc;
    lua_free_hook free_hook = crt_free;
    lua_bytes_function budget = nullptr;
    lua_bytes_function usage = nullptr;
    lua_state_record states[LUA_MAX_STATES] = {};
    uint32_t state_count = 0;
    lua_state_memory memory[LUA_MAX_STATES] = {};
    pause_slot pauses[PAUSE_SLOTS] = {};
    char* includes[LUA_MAX_INCLUDES] = {};
    uint32_t include_count = 0;
    int32_t step_size = 1;
    bool stack_dump = false;
    uint64_t instruction_budget = LUA_DEFAULT_INSTRUCTION_BUDGET;
    // Instructions since the outermost entry began; once past the budget the
    // hook fires on every instruction until control is back with the host.
    uint64_t instructions = 0;
    bool budget_tripped = false;
    int32_t entry_depth = 0;
    int32_t script_depth = 0;
    lua_host_gc_stats gc_stats = {};
};

host_data g_host;

// Registry keys (their addresses) of the traceback handler and the globals.
char g_handler_key;
char g_globals_key;

// ---- memory ----

void* lua_bridge(void* user, void* block, size_t old_size, size_t new_size)
{
    auto* memory = static_cast<lua_state_memory*>(user);
    if (new_size == 0) {
        if (block != nullptr) {
            g_host.free_hook(block);
            memory->bytes -= old_size;
        }
        return nullptr;
    }
    const uint64_t had = block != nullptr ? old_size : 0;
    if (block != nullptr && new_size <= old_size) {
        // Lua requires shrinks to succeed: a hook that cannot shrink leaves
        // the block as it was, which is still large enough.
        void* shrunk = g_host.realloc_hook(block, new_size, 0);
        memory->bytes -= old_size - new_size;
        return shrunk != nullptr ? shrunk : block;
    }
    const uint64_t grow = new_size - had;
    if (memory->quota != 0 && memory->bytes + grow > memory->quota) {
        return nullptr;
    }
    if (g_host.script_depth > 0 && g_host.budget != nullptr && g_host.usage != nullptr) {
        const uint64_t budget = g_host.budget();
        const uint64_t used = g_host.usage();
        if (budget != 0 && used + grow + LUA_HEAP_RESERVE > budget) {
            return nullptr;
        }
    }
    void* result = g_host.realloc_hook(block, new_size, 0);
    if (result != nullptr) {
        memory->bytes += grow;
    }
    return result;
}

int lua_panic(lua_State* L)
{
    const char* text = lua_tostring(L, -1);
    std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n", text != nullptr ? text : "?");
    return 0;
}

// ---- entries and the instruction budget ----

void enter(bool runs_script)
{
    if (g_host.entry_depth++ == 0) {
        g_host.instructions = 0;
        g_host.budget_tripped = false;
    }
    if (runs_script) {
        ++g_host.script_depth;
    }
}

void leave(bool runs_script)
{
    if (runs_script) {
        --g_host.script_depth;
    }
    if (--g_host.entry_depth == 0) {
        g_host.budget_tripped = false;
    }
}

[[noreturn]] void budget_error(lua_State* L)
{
    // Level 0 inside a hook is the function that was running: its place
    // goes in front of the message.
    luaL_where(L, 0);
    lua_pushliteral(L, "script budget exceeded");
    lua_concat(L, 2);
    lua_error(L);
    __builtin_unreachable();
}

void count_hook(lua_State* L, lua_Debug*)
{
    const int period = lua_gethookcount(L);
    if (g_host.budget_tripped) {
        if (period != 1) {
            lua_sethook(L, count_hook, LUA_MASKCOUNT, 1);
        }
        budget_error(L);
    }
    if (period != HOOK_PERIOD) {
        // Left at every instruction by an earlier run that went over.
        lua_sethook(L, count_hook, LUA_MASKCOUNT, HOOK_PERIOD);
    }
    g_host.instructions += static_cast<uint64_t>(period);
    if (g_host.entry_depth > 0 && g_host.instructions > g_host.instruction_budget) {
        g_host.budget_tripped = true;
        lua_sethook(L, count_hook, LUA_MASKCOUNT, 1);
        budget_error(L);
    }
}

// ---- errors ----

int traceback_handler(lua_State* L)
{
    const char* message = lua_tostring(L, 1);
    char fallback[64];
    if (message == nullptr) {
        std::snprintf(fallback, sizeof(fallback), "(error object is a %s value)", luaL_typename(L, 1));
        message = fallback;
    }
    char text[LUA_LAST_ERROR_SIZE * 2];
    lua_host_format_error(L, message, 1, text, sizeof(text));
    lua_pushstring(L, text);
    return 1;
}

void append(char* out, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void append(char* out, size_t size, const char* format, ...)
{
    const size_t used = std::strlen(out);
    if (used + 1 >= size) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(out + used, size - used, format, args);
    va_end(args);
}

// ---- names ----

bool ends_with_lua(const char* name, size_t length)
{
    return length >= 4 && strcasecmp(name + length - 4, LUA_SUFFIX) == 0;
}

// The file name of a script: ".lua" appended when the name does not end in
// it; false when the result would pass 1,023 characters.
bool script_file_name(const char* name, char (&out)[LUA_FILE_NAME_MAX + 1])
{
    const size_t length = std::strlen(name);
    const bool suffixed = ends_with_lua(name, length);
    if (length + (suffixed ? 0 : 4) > LUA_FILE_NAME_MAX) {
        return false;
    }
    std::memcpy(out, name, length);
    if (suffixed) {
        out[length] = '\0';
    } else {
        std::memcpy(out + length, LUA_SUFFIX, sizeof(LUA_SUFFIX));
    }
    return true;
}

bool is_precompiled(const char* text, uint64_t length)
{
    return length > 0 && text[0] == LUA_SIGNATURE[0];
}

// ---- the base library, trimmed ----

int host_print(lua_State* L)
{
    char text[1024] = "";
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        const char* sep = i > 1 ? "\t" : "";
        switch (lua_type(L, i)) {
            case LUA_TSTRING:
                append(text, sizeof(text), "%s%s", sep, lua_tostring(L, i));
                break;
            case LUA_TNUMBER:
                append(text, sizeof(text), "%s%.14g", sep, lua_tonumber(L, i));
                break;
            case LUA_TBOOLEAN:
                append(text, sizeof(text), "%s%s", sep, lua_toboolean(L, i) ? "true" : "false");
                break;
            case LUA_TNIL:
                append(text, sizeof(text), "%snil", sep);
                break;
            default:
                append(text, sizeof(text), "%s%s: %p", sep, luaL_typename(L, i), lua_topointer(L, i));
                break;
        }
    }
    debug_info(false, "lua", "%s", text);
    return 0;
}

int refuse_precompiled(lua_State* L)
{
    lua_pushnil(L);
    lua_pushliteral(L, "precompiled chunks are refused");
    return 2;
}

int host_loadstring(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const char* chunk_name = luaL_optstring(L, 2, text);
    if (is_precompiled(text, length)) {
        return refuse_precompiled(L);
    }
    if (luaL_loadbuffer(L, text, length, chunk_name) == 0) {
        return 1;
    }
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

struct load_reader_state {
    bool first;
    bool refused;
};

// Calls the function at index 1 for the pieces; slot 3 keeps the last piece
// alive while Lua reads it.
const char* load_reader(lua_State* L, void* data, size_t* size)
{
    auto* reader = static_cast<load_reader_state*>(data);
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1)) {
        luaL_error(L, "reader function must return a string");
    }
    lua_replace(L, 3);
    const char* piece = lua_tolstring(L, 3, size);
    if (reader->first && *size > 0) {
        reader->first = false;
        if (piece[0] == LUA_SIGNATURE[0]) {
            reader->refused = true;
            *size = 0;
            return nullptr;
        }
    }
    return piece;
}

int host_load(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* chunk_name = luaL_optstring(L, 2, "=(load)");
    lua_settop(L, 3);
    load_reader_state reader{true, false};
    const int status = lua_load(L, load_reader, &reader, chunk_name);
    if (reader.refused) {
        return refuse_precompiled(L);
    }
    if (status == 0) {
        return 1;
    }
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

void set_global_raw(lua_State* L, const char* name, lua_CFunction function)
{
    lua_pushstring(L, name);
    if (function != nullptr) {
        lua_pushcfunction(L, function);
    } else {
        lua_pushnil(L);
    }
    lua_rawset(L, LUA_GLOBALSINDEX);
}

// Runs under lua_cpcall: the base library, trimmed, then the host's functions.
int setup_state(lua_State* L)
{
    lua_pushcfunction(L, luaopen_base);
    lua_call(L, 0, 0);
    // dofile and loadfile open real files around the file layer; newproxy
    // is the only way for a script to make a finaliser.
    set_global_raw(L, "dofile", nullptr);
    set_global_raw(L, "loadfile", nullptr);
    set_global_raw(L, "newproxy", nullptr);
    set_global_raw(L, "print", host_print);
    set_global_raw(L, "load", host_load);
    set_global_raw(L, "loadstring", host_loadstring);
    lua_pushlightuserdata(L, &g_handler_key);
    lua_pushcfunction(L, traceback_handler);
    lua_rawset(L, LUA_REGISTRYINDEX);
    lua_pushlightuserdata(L, &g_globals_key);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_rawset(L, LUA_REGISTRYINDEX);
    // Give the registry's free-list slot a key now, so that releasing a
    // thread's anchor later never has to grow the registry.
    lua_pushboolean(L, 1);
    luaL_unref(L, LUA_REGISTRYINDEX, luaL_ref(L, LUA_REGISTRYINDEX));
    return 0;
}

// ---- records ----

int record_index(lua_State* state)
{
    for (uint32_t i = 0; i < g_host.state_count; ++i) {
        if (g_host.states[i].state == state) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void remove_record(uint32_t index)
{
    g_host.states[index].memory->in_use = false;
    for (uint32_t i = index + 1; i < g_host.state_count; ++i) {
        g_host.states[i - 1] = g_host.states[i];
    }
    --g_host.state_count;
    g_host.states[g_host.state_count] = lua_state_record{};
}

// The main state a state or a thread's coroutine belongs to (null when none).
lua_State* owner_of(lua_State* L)
{
    if (record_index(L) >= 0) {
        return L;
    }
    const lua_thread* thread = script_thread_from_state(L);
    return thread != nullptr ? thread->owner : nullptr;
}

// ---- include list ----

void clear_include_list()
{
    for (uint32_t i = 0; i < g_host.include_count; ++i) {
        g_host.free_hook(g_host.includes[i]);
        g_host.includes[i] = nullptr;
    }
    g_host.include_count = 0;
}

void load_include_list(lua_State* L, v_allocator* allocator)
{
    // Files queued while the list loads are loaded in the same pass.
    for (uint32_t i = 0; i < g_host.include_count; ++i) {
        lua_script_load(g_host.includes[i], L, allocator);
    }
    clear_include_list();
}

// ---- calls of the system script ----

// Pushes the global `name` read raw; true when it is a function (else
// nothing stays pushed and the absence is reported).
bool push_system_function(lua_State* L, const char* name)
{
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_isfunction(L, -1)) {
        return true;
    }
    lua_pop(L, 1);
    char text[128];
    std::snprintf(text, sizeof(text), "%s is not a function (system script missing or damaged)", name);
    lua_host_report(owner_of(L), text);
    return false;
}

// Calls a function of the system script with an optional string argument
// and no result; false when it is missing or fails.
bool call_system_function(lua_State* L, const char* name, const char* argument)
{
    const int top = lua_gettop(L);
    if (!push_system_function(L, name)) {
        return false;
    }
    if (argument != nullptr) {
        lua_pushstring(L, argument);
    }
    const int status = lua_host_pcall(L, argument != nullptr ? 1 : 0, 0, owner_of(L));
    lua_settop(L, top);
    return status == 0;
}

// Compiles and runs a chunk as "@name"; false (reported) on any failure.
bool run_chunk(lua_State* L, const char* text, uint64_t length, const char* name)
{
    if (is_precompiled(text, length)) {
        char report[LUA_FILE_NAME_MAX + 64];
        std::snprintf(report, sizeof(report), "%s: precompiled chunks are refused", name);
        lua_host_report(L, report);
        return false;
    }
    char chunk_name[LUA_FILE_NAME_MAX + 2];
    std::snprintf(chunk_name, sizeof(chunk_name), "@%s", name);
    const int top = lua_gettop(L);
    int status = luaL_loadbuffer(L, text, length, chunk_name);
    if (status != 0) {
        lua_host_report(L, lua_tostring(L, -1));
        lua_settop(L, top);
        return false;
    }
    status = lua_host_pcall(L, 0, LUA_MULTRET, L);
    lua_settop(L, top);
    return status == 0;
}

int collect_function(lua_State* L)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
}

int step_function(lua_State* L)
{
    lua_gc(L, LUA_GCSTEP, g_host.step_size);
    return 0;
}

void run_environment_chunks(lua_State* L, const char* new_index)
{
    char chunk[160];
    std::snprintf(chunk, sizeof(chunk), "setmetatable(_UGGlobals, {__index = _GetDynamicGlobal, __newindex = %s})",
                  new_index);
    const char* chunks[] = {"_UGGlobals = getfenv()", chunk, "setfenv(1, _UGGlobals)"};
    for (const char* text : chunks) {
        const int top = lua_gettop(L);
        // A failing chunk does not stop the next.
        if (luaL_loadstring(L, text) == 0) {
            lua_host_pcall(L, 0, LUA_MULTRET, L);
        } else {
            lua_host_report(L, lua_tostring(L, -1));
        }
        lua_settop(L, top);
    }
}

int find_pause(lua_State* state)
{
    for (uint32_t i = 0; i < PAUSE_SLOTS; ++i) {
        if (g_host.pauses[i].state == state && state != nullptr) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int register_table(lua_State* L, const lua_function_entry* table, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        set_global_raw(L, table[i].name, table[i].function);
    }
    return 0;
}

int register_utility_function(lua_State* L)
{
    return register_table(L, lua_utility_functions, lua_utility_function_count);
}

int register_debug_function(lua_State* L)
{
    return register_table(L, lua_debug_functions, lua_debug_function_count);
}

}  // namespace

// ---- shared with the other files of the host ----

lua_state_record* lua_host_record(lua_State* state)
{
    const int index = record_index(state);
    return index >= 0 ? &g_host.states[index] : nullptr;
}

int lua_host_pcall(lua_State* L, int nargs, int nresults, lua_State* owner)
{
    const int function = lua_gettop(L) - nargs;
    lua_pushlightuserdata(L, &g_handler_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_insert(L, function);
    enter(true);
    const int status = lua_pcall(L, nargs, nresults, function);
    leave(true);
    if (status != 0) {
        lua_host_report(owner, lua_tostring(L, -1));
        lua_settop(L, function - 1);
        return status;
    }
    lua_remove(L, function);
    return 0;
}

int lua_host_cpcall(lua_State* L, lua_CFunction function, void* data, bool runs_script, lua_State* owner)
{
    enter(runs_script);
    const int status = lua_cpcall(L, function, data);
    leave(runs_script);
    if (status != 0) {
        if (owner != nullptr) {
            lua_host_report(owner, lua_tostring(L, -1));
        }
        lua_pop(L, 1);
    }
    return status;
}

int lua_host_resume(lua_State* coroutine, int nargs)
{
    enter(true);
    const int status = lua_resume(coroutine, nargs);
    leave(true);
    return status;
}

bool lua_host_in_lua()
{
    return g_host.entry_depth > 0;
}

void lua_host_install_hook(lua_State* L)
{
    lua_sethook(L, count_hook, LUA_MASKCOUNT, HOOK_PERIOD);
}

void lua_host_report(lua_State* owner, const char* text)
{
    if (text == nullptr) {
        text = "(no message)";
    }
    lua_state_record* record = lua_host_record(owner);
    const char* name = record != nullptr ? record->name : "lua";
    debug_warning(false, "lua", "%s: %s", name, text);
    if (record != nullptr) {
        safe_strncpy(record->last_error, text, sizeof(record->last_error));
    }
}

void lua_host_format_error(lua_State* L, const char* message, int level, char* out, size_t size)
{
    if (size == 0) {
        return;
    }
    out[0] = '\0';
    append(out, size, "%s\nstack traceback:", message);
    lua_Debug info;
    constexpr int MAX_LINES = 12;
    for (int i = 0; i < MAX_LINES && lua_getstack(L, level + i, &info) != 0; ++i) {
        lua_getinfo(L, "Sln", &info);
        if (info.currentline > 0) {
            append(out, size, "\n\t%s:%d: in ", info.short_src, info.currentline);
        } else {
            append(out, size, "\n\t%s: in ", info.short_src);
        }
        if (info.name != nullptr) {
            append(out, size, "function '%s'", info.name);
        } else if (*info.what == 'm') {
            append(out, size, "main chunk");
        } else {
            append(out, size, "function <%s:%d>", info.short_src, info.linedefined);
        }
    }
}

char* lua_host_copy_name(const char* name)
{
    const size_t bytes = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(g_host.realloc_hook(nullptr, bytes, 0));
    if (copy != nullptr) {
        std::memcpy(copy, name, bytes);
    }
    return copy;
}

void lua_host_free_name(char* name)
{
    if (name != nullptr) {
        g_host.free_hook(name);
    }
}

void lua_host_push_globals(lua_State* L)
{
    lua_pushlightuserdata(L, &g_globals_key);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

bool lua_host_queue_include(const char* name)
{
    if (name == nullptr || !cfile_is_content_name(name) || g_host.include_count >= LUA_MAX_INCLUDES) {
        return false;
    }
    // One buffer of 1,024 bytes: a name that does not fit is refused, not cut.
    char file[LUA_FILE_NAME_MAX + 1];
    const size_t length = std::strlen(name);
    const bool has_suffix = stristr(name, LUA_SUFFIX) != nullptr;
    if (length + (has_suffix ? 0 : 4) > LUA_FILE_NAME_MAX) {
        return false;
    }
    std::memcpy(file, name, length + 1);
    if (!has_suffix) {
        std::memcpy(file + length, LUA_SUFFIX, sizeof(LUA_SUFFIX));
    }
    for (uint32_t i = 0; i < g_host.include_count; ++i) {
        if (strcasecmp(g_host.includes[i], file) == 0) {
            return true;
        }
    }
    char* copy = lua_host_copy_name(file);
    if (copy == nullptr) {
        return false;
    }
    g_host.includes[g_host.include_count++] = copy;
    return true;
}

lua_host_gc_stats lua_host_get_gc_stats()
{
    return g_host.gc_stats;
}

bool lua_host_stack_dump_on()
{
    return g_host.stack_dump;
}

// ---- the host's interface ----

void lua_host_init(lua_realloc_hook realloc_hook, lua_free_hook free_hook, lua_bytes_function budget,
                   lua_bytes_function usage)
{
    const bool complete = realloc_hook != nullptr && free_hook != nullptr && budget != nullptr && usage != nullptr;
    g_host = host_data{};
    if (complete) {
        g_host.realloc_hook = realloc_hook;
        g_host.free_hook = free_hook;
        g_host.budget = budget;
        g_host.usage = usage;
    }
    script_threads_reset();
}

void lua_host_set_instruction_budget(uint64_t instructions)
{
    g_host.instruction_budget = instructions != 0 ? instructions : LUA_DEFAULT_INSTRUCTION_BUDGET;
}

void lua_host_set_stack_dump(bool on)
{
    g_host.stack_dump = on;
}

lua_State* lua_state_create(const char* name, v_allocator* allocator, lua_error_callback error_callback)
{
    if (g_host.state_count >= LUA_MAX_STATES || allocator == nullptr) {
        return nullptr;
    }
    lua_state_memory* memory = nullptr;
    for (lua_state_memory& m : g_host.memory) {
        if (!m.in_use) {
            memory = &m;
            break;
        }
    }
    *memory = lua_state_memory{0, 0, true};
    lua_State* L = lua_newstate(lua_bridge, memory);
    if (L == nullptr) {
        memory->in_use = false;
        return nullptr;
    }
    lua_atpanic(L, lua_panic);
    lua_state_record& record = g_host.states[g_host.state_count++];
    record = lua_state_record{};
    safe_strncpy(record.name, name != nullptr ? name : "", sizeof(record.name));
    record.state = L;
    record.error_callback = error_callback;
    record.memory = memory;
    lua_host_install_hook(L);
    if (lua_host_cpcall(L, setup_state, nullptr, false, L) != 0 ||
        lua_host_cpcall(L, register_utility_function, nullptr, false, L) != 0) {
        remove_record(static_cast<uint32_t>(g_host.state_count - 1));
        lua_close(L);
        return nullptr;
    }
    if (lua_script_load(SYSTEM_SCRIPT, L, allocator)) {
        load_include_list(L, allocator);
    }
    return L;
}

void lua_state_close(lua_State* state)
{
    const int index = record_index(state);
    if (state == nullptr || index < 0) {
        return;
    }
    for (pause_slot& slot : g_host.pauses) {
        if (slot.state == state) {
            slot = pause_slot{};
        }
    }
    script_threads_release_state(state);
    remove_record(static_cast<uint32_t>(index));
    lua_close(state);
}

bool lua_state_set_quota(lua_State* state, uint64_t bytes)
{
    lua_state_record* record = lua_host_record(state);
    if (record == nullptr) {
        return false;
    }
    record->memory->quota = bytes;
    return true;
}

uint64_t lua_state_bytes(lua_State* state)
{
    const lua_state_record* record = lua_host_record(state);
    return record != nullptr ? record->memory->bytes : 0;
}

const char* lua_state_last_error(lua_State* state)
{
    const lua_state_record* record = lua_host_record(state);
    return record != nullptr ? record->last_error : "";
}

uint32_t lua_state_count()
{
    return g_host.state_count;
}

bool lua_script_load(const char* file, lua_State* state, v_allocator* allocator)
{
    if (file == nullptr || state == nullptr || allocator == nullptr || lua_host_record(state) == nullptr) {
        return false;
    }
    char report[LUA_FILE_NAME_MAX + 64];
    char name[LUA_FILE_NAME_MAX + 1];
    if (!cfile_is_content_name(file) || !script_file_name(file, name)) {
        std::snprintf(report, sizeof(report), "refused script name \"%.200s\"", file);
        lua_host_report(state, report);
        return false;
    }
    cfile_handle* handle = cfile_open(name, "rb");
    if (handle == nullptr) {
        std::snprintf(report, sizeof(report), "cannot open %s", name);
        lua_host_report(state, report);
        return false;
    }
    const uint64_t mark = allocator->set_mark();
    const uint64_t length = cfile_length(handle);
    auto* buffer = static_cast<char*>(allocator->alloc(length, 0, __FILE__, __LINE__));
    if (buffer == nullptr) {
        cfile_close(handle);
        std::snprintf(report, sizeof(report), "no room to read %s", name);
        lua_host_report(state, report);
        return false;
    }
    // Locked while the chunk runs: a script queues other files with include.
    const uint8_t previous = allocator->state;
    allocator->state = ALLOCATOR_STATE_LOCKED;
    const uint64_t read = length != 0 ? cfile_read(buffer, length, handle) : 0;
    cfile_close(handle);
    if (!is_precompiled(buffer, read)) {
        lua_states_collect_all();
    }
    const bool ok = run_chunk(state, buffer, read, file);
    if (allocator->state == ALLOCATOR_STATE_LOCKED) {
        allocator->state = previous;
    }
    allocator->release_to(mark, __FILE__, __LINE__);
    return ok;
}

bool lua_script_include(const char* file, lua_State* state, v_allocator* allocator)
{
    const bool ok = lua_script_load(file, state, allocator);
    load_include_list(state, allocator);
    return ok;
}

void lua_state_set_environment(lua_State* state)
{
    if (lua_host_record(state) != nullptr) {
        run_environment_chunks(state, "_CatchNilAssignment");
    }
}

void lua_state_set_environment_strict(lua_State* state)
{
    if (lua_host_record(state) != nullptr) {
        lua_states_collect_all();
        run_environment_chunks(state, "_CatchUndefinedGlobalWrite");
    }
}

bool lua_dynamic_globals_load(const char* text, uint64_t length, const char* file, lua_State* state,
                              v_allocator* allocator)
{
    if (state == nullptr || file == nullptr || lua_host_record(state) == nullptr) {
        return false;
    }
    char name[LUA_FILE_NAME_MAX + 1];
    if (text == nullptr || !cfile_is_content_name(file) || !script_file_name(file, name) ||
        is_precompiled(text, length)) {
        char report[LUA_FILE_NAME_MAX + 64];
        std::snprintf(report, sizeof(report), "refused dynamic globals \"%.200s\"", file);
        lua_host_report(state, report);
        clear_include_list();
        return false;
    }
    lua_states_collect_all();
    if (!call_system_function(state, "_PrepareForDynamicGlobals", name)) {
        clear_include_list();
        return false;
    }
    if (!run_chunk(state, text, length, file)) {
        // Nothing of a failed load stays: its globals go, and its recording
        // ends (else a strict state would take new globals into it).
        clear_include_list();
        call_system_function(state, "_UnloadDynamicGlobals", name);
        return false;
    }
    if (allocator != nullptr) {
        load_include_list(state, allocator);
    } else {
        clear_include_list();
    }
    return call_system_function(state, "_DynamicGlobalsLoadComplete", nullptr);
}

void lua_script_unload(const char* file, lua_State* state)
{
    char name[LUA_FILE_NAME_MAX + 1];
    if (file == nullptr || lua_host_record(state) == nullptr || !cfile_is_content_name(file) ||
        !script_file_name(file, name)) {
        return;
    }
    call_system_function(state, "_UnloadDynamicGlobals", name);
}

bool lua_dynamic_global_is_true(const char* name, lua_State* state)
{
    if (name == nullptr || state == nullptr) {
        return false;
    }
    const int top = lua_gettop(state);
    lua_pushliteral(state, "_DynamicGlobals");
    lua_rawget(state, LUA_GLOBALSINDEX);
    bool result = false;
    if (lua_istable(state, -1)) {
        lua_pushnil(state);
        while (lua_next(state, -2) != 0) {
            if (lua_istable(state, -1)) {
                lua_pushstring(state, name);
                lua_rawget(state, -2);
                if (!lua_isnil(state, -1)) {
                    result = lua_toboolean(state, -1) != 0;
                    break;
                }
                lua_pop(state, 1);
            }
            lua_pop(state, 1);
        }
    }
    lua_settop(state, top);
    return result;
}

namespace {

// Pushes the global read raw; true when it is not nil (left pushed either way).
bool push_global_raw(lua_State* state, const char* name)
{
    lua_pushstring(state, name);
    lua_rawget(state, LUA_GLOBALSINDEX);
    return !lua_isnil(state, -1);
}

}  // namespace

void lua_set_global_bool_if_exists(const char* name, uint8_t value, lua_State* state)
{
    if (name == nullptr || state == nullptr) {
        return;
    }
    if (push_global_raw(state, name)) {
        lua_pushstring(state, name);
        lua_pushboolean(state, value != 0);
        lua_rawset(state, LUA_GLOBALSINDEX);
    }
    lua_pop(state, 1);
}

void lua_set_global_string_if_exists(const char* name, const char* text, lua_State* state)
{
    if (name == nullptr || state == nullptr) {
        return;
    }
    if (push_global_raw(state, name)) {
        lua_pushstring(state, name);
        lua_pushstring(state, text);  // null pushes nil
        lua_rawset(state, LUA_GLOBALSINDEX);
    }
    lua_pop(state, 1);
}

bool lua_function_exists(const char* name, lua_State* state)
{
    if (name == nullptr || state == nullptr) {
        return false;
    }
    const int top = lua_gettop(state);
    if (!push_system_function(state, "_GetAnyGlobalSilent")) {
        return false;
    }
    lua_pushstring(state, name);
    const bool ok = lua_host_pcall(state, 1, 1, owner_of(state)) == 0 && lua_isfunction(state, -1);
    lua_settop(state, top);
    return ok;
}

void lua_state_set_paused(lua_State* state, uint8_t flag)
{
    call_trace_append(flag == 1 ? "lua_state_set_paused(1)" : "lua_state_set_paused(0)");
    const int slot = find_pause(state);
    if (flag == 1) {
        if (slot >= 0) {
            ++g_host.pauses[slot].count;
            return;
        }
        for (int i = static_cast<int>(PAUSE_SLOTS) - 1; i >= 0; --i) {
            if (g_host.pauses[i].state == nullptr) {
                g_host.pauses[i] = pause_slot{state, 1};
                return;
            }
        }
        return;
    }
    if (slot < 0) {
        return;
    }
    if (g_host.pauses[slot].count <= 1) {
        g_host.pauses[slot] = pause_slot{};
    } else {
        --g_host.pauses[slot].count;
    }
}

bool lua_state_is_paused(lua_State* state)
{
    return find_pause(state) >= 0;
}

void lua_states_collect_all()
{
    for (uint32_t i = 0; i < g_host.state_count; ++i) {
        lua_host_cpcall(g_host.states[i].state, collect_function, nullptr, false, g_host.states[i].state);
        ++g_host.gc_stats.full_collections;
    }
}

void lua_scripts_update()
{
    const float used = g_host.usage != nullptr ? static_cast<float>(g_host.usage()) : 0.0f;
    const float budget = g_host.budget != nullptr ? static_cast<float>(g_host.budget()) : 0.0f;
    if (!(budget * 0.8f > 0.0f)) {
        return;
    }
    if (used > 0.8f * budget) {
        // Every frame past 80 %: the collection cost is the price of the rule.
        lua_states_collect_all();
        script_threads_update();
        return;
    }
    if (g_host.step_size > 0 && used > 0.6f * budget && g_host.state_count > 0) {
        for (uint32_t i = 0; i < g_host.state_count; ++i) {
            lua_host_cpcall(g_host.states[i].state, step_function, nullptr, false, g_host.states[i].state);
            ++g_host.gc_stats.steps;
        }
    }
    script_threads_update();
}

lua_error_callback lua_state_get_error_callback(lua_State* state)
{
    const lua_state_record* record = lua_host_record(state);
    return record != nullptr ? record->error_callback : nullptr;
}

lua_debug_hook lua_state_get_hook(lua_State* state, int32_t* mask)
{
    const lua_state_record* record = lua_host_record(state);
    if (mask != nullptr) {
        *mask = record != nullptr ? record->hook_mask : 0;
    }
    return record != nullptr ? record->hook : nullptr;
}

void lua_register_utility_functions(lua_State* state)
{
    if (lua_host_record(state) != nullptr) {
        lua_host_cpcall(state, register_utility_function, nullptr, false, state);
    }
}

void lua_register_debug_functions(lua_State* state)
{
    if (lua_host_record(state) != nullptr) {
        lua_host_cpcall(state, register_debug_function, nullptr, false, state);
    }
}
