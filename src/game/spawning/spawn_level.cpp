#include "game/spawning/spawn_level.h"

void spawn_regions_level_start() {}

void character_slots_reset() {}

void spawn_vehicles_block(int32_t /*requester*/) {}

void spawn_peds_block(int32_t /*requester*/) {}

void spawn_distant_vehicles_block(int32_t /*requester*/) {}

void spawn_distant_peds_block(int32_t /*requester*/) {}

void special_spawn_groups_reset() {}

void notoriety_spawn_groups_level_start() {}

void distant_vehicles_level_init() {}

void distant_peds_level_init() {}

void homies_reset() {}

void spawn_switches_reset() {}

void spawn_repopulate_world(const vector3* /*position*/, bool /*at_once*/) {}

void spawn_sets_refresh_soon(int32_t /*delay*/) {}

void spawn_level_end_step() {}

void distant_peds_level_exit() {}

void distant_vehicles_level_exit() {}

void special_spawn_groups_release() {}

void spawn_regions_level_end(bool /*release*/) {}
