// The native functions every state gets, and the debug functions of the
// gameplay state. Arguments are read from index 1; numbers are floats where
// the engine's helpers take floats.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/hash/rand_table.h"
#include "lib/jolib/util/math/distance.h"
#include "lib/jolib/util/math/math_types.h"
#include "lib/jolib/util/math/scalar.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "lib/lualib/lua_scripts/lua_host_internal.h"

namespace {

float arg_float(lua_State* L, int index)
{
    return static_cast<float>(lua_tonumber(L, index));
}

int push_float(lua_State* L, float value)
{
    lua_pushnumber(L, value);
    return 1;
}

// Floats to int32: NaN gives 0 and values outside the range are clamped (a
// plain conversion of those is undefined).
constexpr float TWO_POW_31 = 2147483648.0f;

bool int32_clamped(float value, int32_t* out)
{
    if (std::isnan(value)) {
        *out = 0;
        return true;
    }
    if (value >= TWO_POW_31) {
        *out = INT32_MAX;
        return true;
    }
    if (value < -TWO_POW_31) {
        *out = INT32_MIN;
        return true;
    }
    return false;
}

int32_t to_int32(float value)
{
    int32_t clamped = 0;
    return int32_clamped(value, &clamped) ? clamped : static_cast<int32_t>(value);
}

int lua_abs(lua_State* L)
{
    return push_float(L, std::fabs(arg_float(L, 1)));
}

int lua_acos(lua_State* L)
{
    const float x = arg_float(L, 1);
    return push_float(L, std::acos(x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x)));
}

int lua_cos(lua_State* L)
{
    return push_float(L, std::cos(arg_float(L, 1)));
}

int lua_sin(lua_State* L)
{
    return push_float(L, std::sin(arg_float(L, 1)));
}

int lua_ceil(lua_State* L)
{
    lua_pushnumber(L, to_int32(std::ceil(arg_float(L, 1))));
    return 1;
}

int lua_floor(lua_State* L)
{
    lua_pushnumber(L, to_int32(std::floor(arg_float(L, 1))));
    return 1;
}

int lua_nothing(lua_State*)
{
    return 0;
}

int lua_get_frame_time(lua_State* L)
{
    return push_float(L, frame_timer().frame_time);
}

int lua_include(lua_State* L)
{
    const char* name = lua_tostring(L, 1);
    if (name != nullptr && !lua_host_queue_include(name)) {
        debug_warning(false, "lua", "include \"%.200s\" refused (not a content name, too long or too many)", name);
    }
    return 0;
}

int lua_max(lua_State* L)
{
    const float a = arg_float(L, 1);
    const float b = arg_float(L, 2);
    return push_float(L, a > b ? a : b);
}

int lua_min(lua_State* L)
{
    const float a = arg_float(L, 1);
    const float b = arg_float(L, 2);
    return push_float(L, a < b ? a : b);
}

int lua_rand_float(lua_State* L)
{
    const float a = arg_float(L, 1);
    const float b = arg_float(L, 2);
    return push_float(L, a < b ? rand_float_range(a, b) : rand_float_range(b, a));
}

int lua_rand_int(lua_State* L)
{
    const int32_t a = to_int32(arg_float(L, 1));
    const int32_t b = to_int32(arg_float(L, 2));
    lua_pushnumber(L, a < b ? rand_int_range(a, b) : rand_int_range(b, a));
    return 1;
}

int lua_round(lua_State* L)
{
    const float value = arg_float(L, 1);
    int32_t clamped = 0;
    lua_pushnumber(L, int32_clamped(value, &clamped) ? clamped : round_to_int(value));
    return 1;
}

int lua_sizeof_table(lua_State* L)
{
    // lua_next on anything but a table is undefined in the C API.
    if (!lua_istable(L, 1)) {
        lua_pushnumber(L, -1);
        return 1;
    }
    lua_pushliteral(L, "n");
    lua_gettable(L, 1);
    if (lua_type(L, -1) == LUA_TNUMBER) {
        return 1;
    }
    lua_pop(L, 1);
    double count = 0;
    lua_pushnil(L);
    while (lua_next(L, 1) != 0) {
        lua_pop(L, 1);
        ++count;
    }
    lua_pushnumber(L, count);
    return 1;
}

int lua_sqrt(lua_State* L)
{
    return push_float(L, std::sqrt(arg_float(L, 1)));
}

int lua_strstr(lua_State* L)
{
    const char* text = lua_tostring(L, 1);
    const char* part = lua_tostring(L, 2);
    lua_pushboolean(L, text != nullptr && part != nullptr && std::strstr(text, part) != nullptr);
    return 1;
}

int lua_closest_point_on_line_segment(lua_State* L)
{
    const vector2 p{arg_float(L, 1), arg_float(L, 2)};
    const vector2 a{arg_float(L, 3), arg_float(L, 4)};
    const vector2 b{arg_float(L, 5), arg_float(L, 6)};
    vector2 closest;
    segment_closest_point_2d(&closest, p, a, b);
    lua_pushnumber(L, closest.x);
    lua_pushnumber(L, closest.y);
    return 2;
}

int lua_which_side_of_2d_line(lua_State* L)
{
    return push_float(L, line_side_2d(arg_float(L, 1), arg_float(L, 2), arg_float(L, 3), arg_float(L, 4),
                                      arg_float(L, 5), arg_float(L, 6)));
}

int lua_script_assert(lua_State* L)
{
    // Reads its arguments and does nothing else in this build.
    lua_toboolean(L, 1);
    lua_tostring(L, 2);
    return 0;
}

}  // namespace

const lua_function_entry lua_utility_functions[] = {
    {"abs", lua_abs},
    {"acos", lua_acos},
    {"cos", lua_cos},
    {"sin", lua_sin},
    {"ceil", lua_ceil},
    {"debug_print", lua_nothing},
    {"assert_msg", lua_nothing},
    {"floor", lua_floor},
    {"get_frame_time", lua_get_frame_time},
    {"include", lua_include},
    {"max", lua_max},
    {"min", lua_min},
    {"rand_float", lua_rand_float},
    {"rand_int", lua_rand_int},
    {"round", lua_round},
    {"sizeof_table", lua_sizeof_table},
    {"sqrt", lua_sqrt},
    {"strstr", lua_strstr},
    {"thread_check_done", lua_thread_check_done_function},
    {"thread_kill", lua_thread_kill_function},
    {"thread_new", lua_thread_new_function},
    {"thread_yield", lua_thread_yield_function},
    {"closest_point_on_line_segment", lua_closest_point_on_line_segment},
    {"which_side_of_2d_line", lua_which_side_of_2d_line},
};
const uint32_t lua_utility_function_count = sizeof(lua_utility_functions) / sizeof(lua_utility_functions[0]);

const lua_function_entry lua_debug_functions[] = {
    {"script_assert", lua_script_assert},         {"script_profiler_start_section", lua_nothing},
    {"script_profiler_end_section", lua_nothing}, {"script_profiler_do_printout", lua_nothing},
    {"script_profiler_reset", lua_nothing},
};
const uint32_t lua_debug_function_count = sizeof(lua_debug_functions) / sizeof(lua_debug_functions[0]);
