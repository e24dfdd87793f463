#include "game/objects/humans/humans_update.h"

void players_update() {}

void humans_pre_update() {}

void locomotion_update() {}

void human_movement_update_a() {}

void human_movement_update_b() {}

void human_movement_update_c() {}

void human_visuals_update() {}

void melee_update() {}

void skydive_update() {}

void players_pre_physics_update() {}

void humans_post_physics_update() {}

void human_movement_post_physics() {}

void human_process() {}

void human_queries_update() {}

void players_post_update() {}

void player_focus_get() {}

void humans_late_update() {}

void player_composites_frame() {}

void humans_frame() {}

void players_frame() {}

void extra_characters_update() {}
