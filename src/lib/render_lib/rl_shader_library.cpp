#include "lib/render_lib/rl_shader_library.h"

#include <new>

#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_memory.h"

namespace {

rl_live_counter g_library_states;

}  // namespace

rl_shader_library_state* rl_shader_library_state::create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_shader_library_state), 8);
    if (memory == nullptr) {
        return nullptr;
    }
    g_library_states.count_in();
    return new (memory) rl_shader_library_state();
}

void rl_shader_library_state::release()
{
    g_library_states.count_out();
    rl_destroy_and_free(this);
}

rl_shader_library::rl_shader_library() : rl_singleton<rl_shader_library>(this) {}

rl_shader_library::~rl_shader_library()
{
    states.release_all();
}

bool rl_shader_library::init()
{
    return states.current() != nullptr;
}

void rl_shader_library_attach_thread(rl_shader_library* library)
{
    library->states.attach();
}

void rl_shader_library_detach_thread(rl_shader_library* library)
{
    library->states.detach();
}

void rl_shader_library_use_private_state(rl_shader_library* library, bool use_private)
{
    library->states.use_private(use_private);
}

rl_shader_library_state* rl_shader_library_thread_state(rl_shader_library* library)
{
    return library->states.current();
}

int32_t rl_shader_library_state_live_count()
{
    return g_library_states.live.load();
}
