// The stack dump of a live thread, sent to the debug output (info level,
// channel "lua") while the host's stack-dump switch is on. Tables are read
// raw and remembered on the C side, so dumping never runs script code and
// never writes into a script's table.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lib/jolib/util/debug/debug_output.h"
#include "lib/lualib/lua_scripts/lua_host_internal.h"
#include "lib/lualib/lua_scripts/script_thread.h"

namespace {

constexpr int DEPTH_LIMIT = 100;
constexpr int SEEN_MAX = 256;
constexpr size_t TEXT_SIZE = 4096;

struct dump_context {
    char text[TEXT_SIZE];
    const void* seen[SEEN_MAX];
    int seen_count;
};

// Sends the buffer when it fills up: long dumps go out in pieces.
void emit(dump_context* c, const char* format, ...) __attribute__((format(printf, 2, 3)));
void emit(dump_context* c, const char* format, ...)
{
    char piece[TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(piece, sizeof(piece), format, args);
    va_end(args);
    size_t used = std::strlen(c->text);
    const size_t length = std::strlen(piece);
    if (used + length + 1 > sizeof(c->text)) {
        debug_info(false, "lua", "%s", c->text);
        used = 0;
    }
    std::memcpy(c->text + used, piece, length + 1);
}

void tabs(dump_context* c, int depth)
{
    for (int i = 0; i < depth && i < DEPTH_LIMIT; ++i) {
        emit(c, "\t");
    }
}

bool seen_before(dump_context* c, const void* table)
{
    for (int i = 0; i < c->seen_count; ++i) {
        if (c->seen[i] == table) {
            return true;
        }
    }
    if (c->seen_count < SEEN_MAX) {
        c->seen[c->seen_count++] = table;
    }
    return false;
}

void dump_value(lua_State* L, int index, int depth, dump_context* c);

void dump_key(lua_State* L, int index, dump_context* c)
{
    // Never lua_tostring a number key: it would turn it into a string in
    // place and break lua_next.
    switch (lua_type(L, index)) {
        case LUA_TSTRING:
            emit(c, "%s", lua_tostring(L, index));
            break;
        case LUA_TNUMBER:
            emit(c, "%.02f", lua_tonumber(L, index));
            break;
        default:
            emit(c, "%s", luaL_typename(L, index));
            break;
    }
}

void dump_table(lua_State* L, int index, int depth, dump_context* c)
{
    if (seen_before(c, lua_topointer(L, index))) {
        emit(c, "*Table Already Reported* }, ");
        return;
    }
    if (depth >= DEPTH_LIMIT || lua_checkstack(L, 3) == 0) {
        emit(c, "{ ... }");
        return;
    }
    emit(c, "{ ");
    int pairs = 0;
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        const bool skip = lua_type(L, -2) == LUA_TSTRING && (std::strcmp(lua_tostring(L, -2), "_G") == 0 ||
                                                             std::strcmp(lua_tostring(L, -2), "__debug_dumped") == 0);
        if (!skip) {
            dump_key(L, lua_gettop(L) - 1, c);
            emit(c, " - ");
            if (lua_istable(L, -1)) {
                emit(c, "\n");
                tabs(c, depth + 1);
                emit(c, "    ");
            }
            dump_value(L, lua_gettop(L), depth + 1, c);
            emit(c, ", ");
            if (++pairs % 4 == 0) {
                emit(c, "\n");
                tabs(c, depth + 1);
                emit(c, "    ");
            }
        }
        lua_pop(L, 1);
    }
    emit(c, "}\n");
}

void dump_stack(lua_State* L, int depth, dump_context* c);

void dump_value(lua_State* L, int index, int depth, dump_context* c)
{
    switch (lua_type(L, index)) {
        case LUA_TBOOLEAN:
            emit(c, "%s", lua_toboolean(L, index) ? "true" : "false");
            break;
        case LUA_TNUMBER:
            emit(c, "%.02f", lua_tonumber(L, index));
            break;
        case LUA_TSTRING:
            emit(c, "\"%s\"", lua_tostring(L, index));
            break;
        case LUA_TTABLE:
            dump_table(L, index, depth, c);
            break;
        default:
            emit(c, "%s", luaL_typename(L, index));
            break;
    }
}

void dump_stack(lua_State* L, int depth, dump_context* c)
{
    emit(c, "\n--------------- Stack Dump %d ----------------\n", depth);
    const lua_thread* thread = script_thread_from_state(L);
    lua_Debug info;
    for (int level = 0; lua_getstack(L, level, &info) != 0; ++level) {
        lua_getinfo(L, "Sln", &info);
        tabs(c, level);
        const char* name = info.name != nullptr ? info.name : (thread != nullptr ? thread->function_name : "?");
        emit(c, "%s: line %d - file %s\n", name, info.currentline, info.short_src);
        if (lua_checkstack(L, 4) == 0) {
            continue;
        }
        for (int local = 1;; ++local) {
            const char* local_name = lua_getlocal(L, &info, local);
            if (local_name == nullptr) {
                break;
            }
            emit(c, "  local %s = ", local_name);
            dump_value(L, lua_gettop(L), depth, c);
            emit(c, "\n");
            if (lua_type(L, -1) == LUA_TTHREAD && depth + 1 < DEPTH_LIMIT) {
                lua_State* nested = lua_tothread(L, -1);
                if (nested != L) {
                    dump_stack(nested, depth + 1, c);
                }
            }
            lua_pop(L, 1);
        }
    }
    emit(c, "--------------- Stack Dump Finished %d ---------------\n", depth);
}

}  // namespace

void lua_host_stack_dump(lua_State* coroutine, int depth)
{
    dump_context context;
    context.text[0] = '\0';
    context.seen_count = 0;
    dump_stack(coroutine, depth, &context);
    if (context.text[0] != '\0') {
        debug_info(false, "lua", "%s", context.text);
    }
}
