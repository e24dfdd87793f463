#include "game/vehicle/vehicle_interaction.h"

void vi_reset_all() {}

void vi_world_reset() {}

void vi_update() {}

void vi_post_physics_update() {}
