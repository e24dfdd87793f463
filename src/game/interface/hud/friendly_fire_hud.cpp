#include "game/interface/hud/friendly_fire_hud.h"

#include "game/gamewide/coop_settings.h"

namespace {

bool g_friendly_fire_item = false;
int32_t g_friendly_fire_value = 0;

}  // namespace

void friendly_fire_hud_show()
{
    g_friendly_fire_item = true;
    g_friendly_fire_value = coop_friendly_fire_get();
}

void friendly_fire_hud_hide()
{
    g_friendly_fire_item = false;
}

void friendly_fire_hud_update()
{
    if (!g_friendly_fire_item) {
        return;
    }
    switch (coop_friendly_fire_get()) {
        case 0:
            g_friendly_fire_value = 2;
            break;
        case 2:
            g_friendly_fire_value = 1;
            break;
        default:
            g_friendly_fire_value = 0;
            break;
    }
}

int32_t friendly_fire_hud_value()
{
    return g_friendly_fire_item ? g_friendly_fire_value : -1;
}
