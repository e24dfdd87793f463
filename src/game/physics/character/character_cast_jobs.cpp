#include "game/physics/character/character_cast_jobs.h"

#include "game/physics/physics_trace.h"

void character_cast_jobs_set_world(hkpWorld*)
{
    physics_trace("character_cast_jobs_set_world");
}
