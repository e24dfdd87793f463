#include "game/gamesave/gamesave_flow.h"

namespace {

int32_t g_gamesave_steps_left = 0;

}  // namespace

bool gamesave_is_in_flight()
{
    return g_gamesave_steps_left > 0;
}

void gamesave_update(bool /*force*/)
{
    if (g_gamesave_steps_left > 0) {
        --g_gamesave_steps_left;
    }
}

void gamesave_set_in_flight_steps(int32_t steps)
{
    g_gamesave_steps_left = steps > 0 ? steps : 0;
}
