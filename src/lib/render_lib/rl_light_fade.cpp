#include "lib/render_lib/rl_light_fade.h"

namespace {

rl_light_fade_scales g_light_fade_scales;

}  // namespace

void rl_light_fade_scales_set(const rl_light_fade_scales& scales)
{
    g_light_fade_scales = scales;
}

const rl_light_fade_scales& rl_light_fade_scales_get()
{
    return g_light_fade_scales;
}
