// The step the physics pass advances by, as the frame sets it. For now the
// value is stored for the pass to read.
#pragma once

void physics_set_step(float seconds);
float physics_get_step();
