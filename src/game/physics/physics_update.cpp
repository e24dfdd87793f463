#include "game/physics/physics_update.h"

void physics_step() {}

void physics_post_update() {}

void physics_debris_update() {}

void physics_debug_frame() {}

bool physics_steps_with_frame_time()
{
    return true;
}
