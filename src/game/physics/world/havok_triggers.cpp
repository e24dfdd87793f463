#include "game/physics/world/havok_triggers.h"

#include "game/physics/physics_trace.h"

void havok_triggers_reset()
{
    physics_trace("havok_triggers_reset");
}

void havok_triggers_destroy_all()
{
    physics_trace("havok_triggers_destroy_all");
}
