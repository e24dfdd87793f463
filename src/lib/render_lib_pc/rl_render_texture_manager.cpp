#include "lib/render_lib_pc/rl_render_texture_manager.h"

#include <new>

#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_trace.h"

void rl_generic_render_texture_manager::initialize()
{
    rl_trace_call("rl_generic_render_texture_manager::initialize");
}

rl_generic_render_texture_manager* rl_render_texture_manager_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_generic_render_texture_manager), 8);
    return memory != nullptr ? new (memory) rl_generic_render_texture_manager() : nullptr;
}
