#include "game/physics/object_collision.h"

#include "game/physics/physics_trace.h"

void collide_item(collision_event*, uint64_t)
{
    physics_trace("collide_item");
}

void collide_item_vehicle(collision_event*, uint64_t)
{
    physics_trace("collide_item_vehicle");
}

bool mass_human_mover(vector4*, physical_object*, physical_object*, uint64_t)
{
    physics_trace("mass_human_mover");
    return false;
}

void collide_human_mover(collision_event*, uint64_t)
{
    physics_trace("collide_human_mover");
}

void contact_human_end(const contact_event*, uint64_t)
{
    physics_trace("contact_human_end");
}

void collide_debris(collision_event*, uint64_t)
{
    physics_trace("collide_debris");
}

void collide_effect_object(collision_event*, uint64_t)
{
    physics_trace("collide_effect_object");
}

void collide_brass(collision_event*, uint64_t)
{
    physics_trace("collide_brass");
}
