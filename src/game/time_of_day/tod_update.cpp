#include "game/time_of_day/tod_update.h"

void weather_update() {}

void time_of_day_update() {}

void sky_update() {}

void lighting_update() {}

void water_update() {}

void listener_position_update() {}

void time_of_day_luts_update() {}

void tod_shadow_distance_update() {}
