#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"

rl_generic_vertex_format_library* rl_generic_vertex_format_library_create()
{
    return rl_singleton_create<rl_generic_vertex_format_library>(8);
}
