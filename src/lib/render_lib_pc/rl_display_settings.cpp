#include "lib/render_lib_pc/rl_display_settings.h"

namespace {

rl_display_settings g_display_settings;

}  // namespace

void rl_display_settings_set(const rl_display_settings& settings)
{
    g_display_settings = settings;
}

const rl_display_settings& rl_display_settings_get()
{
    return g_display_settings;
}
