#include "game/physics/collision_handlers.h"

#include "game/physics/physics_trace.h"

void collision_handlers_register_all()
{
    physics_trace("collision_handlers_register_all");
}
