#include "game/time_of_day/dynamic_water.h"

void update_dynamic_water() {}

void water_wave_killers_collect() {}

void water_update_finish() {}

void water_light_constants_update() {}

void water_color_constants_update() {}

void water_view_constants_update() {}
