#include "game/physics/world/constraint_pools.h"

#include "game/physics/physics_trace.h"

void constraint_pools_reset()
{
    physics_trace("constraint_pools_reset");
}

void constraint_pools_clear()
{
    physics_trace("constraint_pools_clear");
}
