#include "game/gamewide/time_of_day_level.h"

void tod_free_list_large_reset() {}

void tod_free_list_small_reset() {}

void light_override_load() {}

void tod_records_level_start() {}

void tod_light_level_start() {}

void skybox_level_start() {}

void tod_value_reset() {}

void tod_level_start() {}

void tod_render_task_level_start() {}

void weather_level_start() {}

void tod_render_task_level_end() {}

void tod_object_level_end() {}

void skybox_level_end() {}

void tod_light_level_end() {}

void tod_containers_level_end() {}

bool light_override_slot_enabled(int32_t /*slot*/)
{
    return false;
}

uint16_t material_default_id()
{
    return 0;
}
