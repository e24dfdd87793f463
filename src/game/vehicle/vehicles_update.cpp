#include "game/vehicle/vehicles_update.h"

void vehicles_pre_update() {}

void vehicles_state_update() {}

void vehicles_post_physics_update() {}

void vehicles_frame() {}
