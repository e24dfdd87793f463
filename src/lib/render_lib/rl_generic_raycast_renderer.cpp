#include "lib/render_lib/rl_generic_raycast_renderer.h"

#include <new>

#include "lib/render_lib/rl_memory.h"

rl_generic_raycast_renderer::~rl_generic_raycast_renderer()
{
    rl_free(list.items);
}

bool rl_generic_raycast_renderer::init()
{
    if (list.items == nullptr) {
        list.items =
            static_cast<rl_scene_entity**>(rl_alloc_aligned(sizeof(rl_scene_entity*) * RL_RAYCAST_LIST_CAPACITY, 8));
        list.capacity = list.items != nullptr ? RL_RAYCAST_LIST_CAPACITY : 0;
        list.owns_storage = list.items != nullptr ? 1 : 0;
    }
    list.count = 0;
    return list.items != nullptr;
}

void rl_generic_raycast_renderer::clear()
{
    list.count = 0;
}

void rl_generic_raycast_renderer::draw(uint32_t mask)
{
    ++draw_calls;
    last_mask = mask;
}

rl_generic_raycast_renderer* rl_generic_raycast_renderer_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_generic_raycast_renderer), 16);
    return memory != nullptr ? new (memory) rl_generic_raycast_renderer() : nullptr;
}
