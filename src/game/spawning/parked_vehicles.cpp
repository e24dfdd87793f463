#include "game/spawning/parked_vehicles.h"

namespace {
uint8_t g_allow[SPAWN_PARKING_CHANNELS] = {};
}  // namespace

void spawn_parking_allow(uint32_t channel)
{
    if (channel < SPAWN_PARKING_CHANNELS) {
        g_allow[channel] = 1;
    }
}

void spawn_parking_block(uint32_t channel)
{
    if (channel < SPAWN_PARKING_CHANNELS) {
        g_allow[channel] = 0;
    }
}

bool spawn_parking_allowed(uint32_t channel)
{
    return channel < SPAWN_PARKING_CHANNELS && g_allow[channel] != 0;
}
