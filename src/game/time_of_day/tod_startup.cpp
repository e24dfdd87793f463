#include "game/time_of_day/tod_startup.h"

void dynamic_water_init() {}

void obscurance_load() {}

void time_of_day_load() {}

void time_of_day_objects_load() {}

void skybox_init() {}

void weather_init() {}

void water_render_task_init() {}
