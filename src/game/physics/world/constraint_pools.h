// The pools of constraint instances. For now there are none: the level's
// reset and clear only name themselves in the physics trace.
#pragma once

void constraint_pools_reset();
void constraint_pools_clear();
