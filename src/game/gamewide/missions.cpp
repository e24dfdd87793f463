#include "game/gamewide/missions.h"

namespace {
bool g_forced_starting = false;
}  // namespace

bool mission_is_starting()
{
    return g_forced_starting;
}

void mission_force_starting(bool starting)
{
    g_forced_starting = starting;
}
