#include "game/physics/water/water_surface.h"

#include "game/physics/physics_trace.h"

void water_surface_setup()
{
    physics_trace("water_surface_setup");
}
