#include "lib/render_lib/rl_primitive_renderer.h"

#include <new>

#include "lib/render_lib/rl_memory.h"

rl_primitive_renderer_state* rl_primitive_renderer_state::create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_primitive_renderer_state), 8);
    return memory != nullptr ? new (memory) rl_primitive_renderer_state() : nullptr;
}

void rl_primitive_renderer_state::release()
{
    rl_destroy_and_free(this);
}

rl_primitive_renderer::rl_primitive_renderer() : rl_singleton<rl_primitive_renderer>(this) {}

rl_primitive_renderer::~rl_primitive_renderer()
{
    states.release_all();
}

bool rl_primitive_renderer::init()
{
    initialised = true;
    return true;
}

rl_primitive_renderer_state* rl_primitive_renderer::attach_thread()
{
    return states.attach();
}

void rl_primitive_renderer::detach_thread()
{
    states.detach();
}

rl_primitive_renderer_state* rl_primitive_renderer_thread_state()
{
    rl_primitive_renderer* const renderer = rl_primitive_renderer::instance();
    return renderer != nullptr ? renderer->states.current() : nullptr;
}

void rl_primitive_renderer_set_mode(int32_t mode)
{
    if (rl_primitive_renderer_state* state = rl_primitive_renderer_thread_state()) {
        state->mode = mode;
    }
}

void rl_primitive_renderer_use_private_state(bool on)
{
    if (rl_primitive_renderer* renderer = rl_primitive_renderer::instance()) {
        renderer->states.use_private(on);
    }
}
