#include "game/gamewide/render_targets.h"

#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_render_target_ids.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"

bool render_target_clear(int32_t id, const uint8_t rgba[4])
{
    const float color[4] = {rgba[0] / 255.0f, rgba[1] / 255.0f, rgba[2] / 255.0f, rgba[3] / 255.0f};
    return rl_render_target_clear(rl_render_texture_manager_get(), id, color);
}

bool render_target_copy_to_pair(int32_t id)
{
    return rl_render_target_copy_to_pair(rl_render_texture_manager_get(), id);
}

void render_targets_clear_window_sized()
{
    const uint8_t zero[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < RL_RENDER_TEXTURE_WINDOW_COUNT; ++i) {
        render_target_clear(RL_RENDER_TEXTURE_WINDOW_FIRST + i, zero);
        render_target_copy_to_pair(RL_RENDER_TEXTURE_WINDOW_FIRST + i);
    }
}

namespace {

int32_t g_current_target = -1;

}  // namespace

int32_t render_target_read(int32_t id, uint8_t* data, uint32_t* count)
{
    return data != nullptr && count != nullptr && rl_render_target_read_pixels(id, data, count) ? 1 : 0;
}

int32_t render_target_width(int32_t id)
{
    rl_target_views views;
    return rl_render_target_views(id, &views) ? views.width : 0;
}

int32_t render_target_height(int32_t id)
{
    rl_target_views views;
    return rl_render_target_views(id, &views) ? views.height : 0;
}

void* render_target_lock(int32_t id)
{
    rl_target_views views;
    return rl_render_target_views(id, &views) ? views.texture : nullptr;
}

int32_t render_target_bind(int32_t id)
{
    return render_target_bind_with_depth(id, -1);
}

int32_t render_target_bind_with_depth(int32_t id, int32_t depth_id)
{
    rl_target_views views;
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || !rl_render_target_views(id, &views) || views.color == nullptr) {
        return 0;
    }
    rl_target_binding binding = {};
    binding.colors[0] = views.color;
    binding.depth = rl_render_target_depth_view(depth_id);
    rl_state_manager_set_render_targets(manager, binding);
    manager->set_viewport(rl_rect{0, 0, views.width, views.height});
    g_current_target = id;
    return 1;
}

int32_t render_target_resolve(int32_t expected, int32_t to, int32_t x, int32_t y, int32_t width, int32_t height)
{
    rl_target_views from;
    rl_target_views into;
    gpu::DeviceContext* const context = rl_get_immediate_context();
    if (g_current_target != expected || context == nullptr || !rl_render_target_views(expected, &from) ||
        !rl_render_target_views(to, &into) || width <= 0 || height <= 0 || x < 0 || y < 0) {
        return 0;
    }
    const gpu::Box box = {uint32_t(x), uint32_t(y), 0, uint32_t(x + width), uint32_t(y + height), 1};
    context->CopySubresourceRegion(into.texture, 0, uint32_t(x), uint32_t(y), 0, from.texture, 0, &box);
    return 1;
}

bool render_target_is_current(int32_t id)
{
    return g_current_target == id;
}

float render_target_current_value(int32_t attribute)
{
    rl_target_views views;
    if (g_current_target < 0 || !rl_render_target_views(g_current_target, &views) || views.height == 0) {
        return 0.0f;
    }
    switch (attribute) {
        case 0:
            return float(views.width);
        case 1:
            return float(views.height);
        case 2:
            return float(views.width) / float(views.height);
        default:
            return 0.0f;
    }
}
