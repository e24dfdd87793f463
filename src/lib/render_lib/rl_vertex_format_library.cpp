#include "lib/render_lib/rl_vertex_format_library.h"

rl_vertex_format_library::rl_vertex_format_library() : rl_singleton<rl_vertex_format_library>(this)
{
    rl_vertex_format_library::reset();
}

void rl_vertex_format_library::reset()
{
    for (int32_t& format : kind_map) {
        format = -1;
    }
}
