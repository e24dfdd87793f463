#include "game/gamewide/render_targets.h"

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
