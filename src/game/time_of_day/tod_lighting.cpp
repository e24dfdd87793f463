#include "game/time_of_day/tod_lighting.h"

namespace {

float g_tod_light_factor = 1.0f;

}  // namespace

float tod_light_factor(bool inverse)
{
    return inverse ? 1.0f - g_tod_light_factor : g_tod_light_factor;
}

void tod_set_light_factor(float factor)
{
    g_tod_light_factor = factor;
}

void tod_level_lights_update() {}
void tod_obscurance_update() {}
void tod_dynamic_water_prepare() {}
void tod_dynamic_water_draw() {}
void tod_dynamic_water_finish() {}
