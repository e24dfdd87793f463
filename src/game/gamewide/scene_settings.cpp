#include "game/gamewide/scene_settings.h"

#include "lib/render_lib/rl_render_settings.h"

namespace {

rl_render_settings& kept()
{
    static rl_render_settings settings;
    return settings;
}

bool g_given = false;

}  // namespace

void scene_renderer_set_settings(const rl_render_settings& settings)
{
    kept() = settings;
    g_given = true;
}

const rl_render_settings* scene_renderer_settings()
{
    return g_given ? &kept() : nullptr;
}
