#include "game/physics/vehicle_collision.h"

#include "game/physics/physics_trace.h"

void collide_vehicle_vehicle(collision_event*, uint64_t)
{
    physics_trace("collide_vehicle_vehicle");
}

void collide_vehicle_world(collision_event*, uint64_t)
{
    physics_trace("collide_vehicle_world");
}

void collide_vehicle_tree(collision_event*, uint64_t)
{
    physics_trace("collide_vehicle_tree");
}

void collide_vehicle_mover(collision_event*, uint64_t)
{
    physics_trace("collide_vehicle_mover");
}

void collide_vehicle(collision_event*, uint64_t)
{
    physics_trace("collide_vehicle");
}
