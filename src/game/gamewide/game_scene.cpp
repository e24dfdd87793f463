#include "game/gamewide/game_scene.h"

namespace {

// For now the scene is these few values; the scene's parameter table grows
// around them.
vector4 g_scene_color_scale{1.0f, 1.0f, 1.0f, 1.0f};
uint8_t g_scene_render_mode = 0;

}  // namespace

void scene_set_color_scale(float r, float g, float b)
{
    g_scene_color_scale = vector4{r, g, b, 1.0f};
}

vector4 scene_get_color_scale()
{
    return g_scene_color_scale;
}

void scene_set_render_mode(uint8_t mode)
{
    g_scene_render_mode = mode;
}

uint8_t scene_get_render_mode()
{
    return g_scene_render_mode;
}
