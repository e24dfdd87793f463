#include "game/physics/physics_trace.h"

physics_trace_fn g_physics_trace = nullptr;

void physics_trace_set(physics_trace_fn hook)
{
    g_physics_trace = hook;
}
