#include "game/physics/physics_step.h"

namespace {

float g_physics_step = 1.0f / 30.0f;

}  // namespace

void physics_set_step(float seconds)
{
    g_physics_step = seconds;
}

float physics_get_step()
{
    return g_physics_step;
}
