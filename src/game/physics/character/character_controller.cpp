#include "game/physics/character/character_controller.h"

#include "game/physics/physics_trace.h"

void character_controller_pool_free_all()
{
    physics_trace("character_controller_pool_free_all");
}
