#include "game/physics/mover_collision.h"

#include "game/physics/physics_trace.h"

void collide_projectile(collision_event*, uint64_t)
{
    physics_trace("collide_projectile");
}

bool contact_point_mover(bool, collision_event*, uint64_t)
{
    physics_trace("contact_point_mover");
    return true;
}

void collide_mover(collision_event*, uint64_t)
{
    physics_trace("collide_mover");
}

void collide_mover_mover(collision_event*, uint64_t)
{
    physics_trace("collide_mover_mover");
}

void collide_mover_world(collision_event*, uint64_t)
{
    physics_trace("collide_mover_world");
}

void contact_mover_world_end(const contact_event*, uint64_t)
{
    physics_trace("contact_mover_world_end");
}
