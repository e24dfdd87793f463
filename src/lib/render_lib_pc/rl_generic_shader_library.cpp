#include "lib/render_lib_pc/rl_generic_shader_library.h"

#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_trace.h"

namespace {

rl_live_counter g_libraries;

}  // namespace

void rl_generic_shader_library::release()
{
    g_libraries.count_out();
    rl_destroy_and_free(this);
}

bool rl_generic_shader_library::init()
{
    return rl_shader_library::init();
}

rl_generic_shader_library* rl_generic_shader_library_create()
{
    rl_generic_shader_library* const library = rl_singleton_create<rl_generic_shader_library>(8);
    if (library != nullptr) {
        g_libraries.count_in();
    }
    return library;
}

bool rl_shader_library_load_files()
{
    rl_trace_call("rl_shader_library_load_files");
    return true;
}
