#include "lib/render_lib/rl_vertex_format_library.h"

#include "lib/jolib/util/debug/call_trace.h"

rl_vertex_format_library::rl_vertex_format_library() : rl_singleton<rl_vertex_format_library>(this)
{
    for (int32_t& format : kind_map) {
        format = -1;
    }
}

void rl_vertex_format_library::reset()
{
    call_trace_append("rl_vertex_format_library::reset");
    for (int32_t& format : kind_map) {
        format = -1;
    }
}

int32_t rl_vertex_kind_position_format(uint8_t kind)
{
    const auto in = [kind](int32_t first, int32_t last) { return kind >= first && kind <= last; };
    if (in(12, 14)) {
        return 5;
    }
    if (in(15, 19) || kind == 26 || in(49, 68) || in(93, 96)) {
        return 15;
    }
    if (in(20, 24) || kind == 27 || in(69, 88) || in(97, 100)) {
        return 16;
    }
    return 2;
}
