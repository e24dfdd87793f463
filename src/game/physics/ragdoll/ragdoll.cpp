#include "game/physics/ragdoll/ragdoll.h"

#include "game/physics/physics_trace.h"

void ragdoll_step_update()
{
    physics_trace("ragdoll_step_update");
}

void ragdoll_track_root_velocity(float)
{
    physics_trace("ragdoll_track_root_velocity");
}

void ragdoll_reset_for_level()
{
    physics_trace("ragdoll_reset_for_level");
}

void ragdoll_reset_on_level_exit()
{
    physics_trace("ragdoll_reset_on_level_exit");
}

void ragdoll_hurt(collision_event*, uint64_t)
{
    physics_trace("ragdoll_hurt");
}
