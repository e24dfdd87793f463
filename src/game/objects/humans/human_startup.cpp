#include "game/objects/humans/human_startup.h"

void human_system_load_faces() {}

void parachute_init() {}

void human_fire_effects_init() {}

void human_drip_effects_init() {}

void drunk_levels_load() {}

void visemes_load() {}

void player_customization_components_init() {}

void player_startup() {}

void aim_assist_load() {}
