// The scene renderer's debug views.
#include "lib/render_lib/rl_scene_renderer.h"

void rl_scene_renderer_draw_shadowcaster_view(rl_scene_renderer* renderer, bool)
{
    if (renderer->shadowcaster_view == 0) {
        return;
    }
}
