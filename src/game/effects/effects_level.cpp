#include "game/effects/effects_level.h"

void effect_emitters_level_start() {}

void ambient_volume_effect_slots_init() {}

void effects_level_start() {}

void glass_effect_level_start() {}

void effect_list_level_start() {}

void effect_table_clear() {}

void game_script_level_start() {}

void light_sets_level_start() {}

void weather_effects_level_start() {}

void effect_records_level_start() {}

void effect_slots_level_start() {}

void effects_render_task_level_start() {}

void effect_slots_level_end() {}

void effects_render_task_level_end() {}

void effect_list_level_end() {}

void ambient_volume_effect_slots_clear() {}

void effect_emitters_level_end() {}

void game_script_level_end() {}

void effect_containers_level_end() {}

void game_script_names_set(const char* /*first*/, const char* /*second*/, const char* /*third*/) {}
