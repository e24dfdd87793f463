#include "game/physics/character/character_shapes.h"

#include "game/physics/physics_trace.h"

void character_shapes_create()
{
    physics_trace("character_shapes_create");
}
