#include "game/physics/water/water_physics.h"

#include "game/physics/physics_trace.h"

void water_physics_step()
{
    physics_trace("water_physics_step");
}

void water_physics_reset()
{
    physics_trace("water_physics_reset");
}

void water_physics_clear()
{
    physics_trace("water_physics_clear");
}

void water_physics_render_step() {}
