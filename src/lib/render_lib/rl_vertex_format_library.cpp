#include "lib/render_lib/rl_vertex_format_library.h"

#include "lib/render_lib/rl_trace.h"

rl_vertex_format_library::rl_vertex_format_library() : rl_singleton<rl_vertex_format_library>(this)
{
    for (int32_t& format : kind_map) {
        format = -1;
    }
}

void rl_vertex_format_library::reset()
{
    rl_trace_call("rl_vertex_format_library::reset");
    for (int32_t& format : kind_map) {
        format = -1;
    }
}
