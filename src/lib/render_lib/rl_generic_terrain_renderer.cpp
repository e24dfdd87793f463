#include "lib/render_lib/rl_generic_terrain_renderer.h"

#include <new>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/render_lib/rl_memory.h"

void rl_generic_terrain_renderer::register_with(rl_scene_renderer* owner)
{
    renderer = owner;
}

void rl_generic_terrain_renderer::view_update()
{
    call_trace_append("rl_terrain_renderer_view_step");
    ++view_updates;
}

void rl_generic_terrain_renderer::view_step(rl_scene*)
{
    ++view_steps;
}

void rl_generic_terrain_renderer::begin_list_mode()
{
    list_mode = 1;
}

void rl_generic_terrain_renderer::end_list_mode()
{
    list_mode = 0;
}

void rl_generic_terrain_renderer::draw(rl_camera*, uint32_t mask)
{
    ++draw_calls;
    last_mask = mask;
    last_list_mode = list_mode;
}

void rl_generic_terrain_renderer::draw_lists_hook()
{
    ++hook_calls;
}

void rl_undergrowth_renderer::initialise()
{
    initialised = 1;
}

void rl_undergrowth_renderer::view_step()
{
    call_trace_append("rl_undergrowth_renderer_view_step");
    ++view_steps;
}

void rl_undergrowth_renderer::update(rl_camera*)
{
    ++updates;
}

void rl_undergrowth_renderer::draw(rl_camera*, uint32_t mask)
{
    ++draw_calls;
    last_mask = mask;
}

void rl_generic_terrain_renderer_init() {}

rl_generic_terrain_renderer* rl_generic_terrain_renderer_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_generic_terrain_renderer), 16);
    return memory != nullptr ? new (memory) rl_generic_terrain_renderer() : nullptr;
}

rl_undergrowth_renderer* rl_undergrowth_renderer_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_undergrowth_renderer), 16);
    return memory != nullptr ? new (memory) rl_undergrowth_renderer() : nullptr;
}
