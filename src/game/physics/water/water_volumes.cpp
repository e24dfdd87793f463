#include "game/physics/water/water_volumes.h"

#include "game/level/zone_neighbours.h"

namespace {

const zone_water_body* g_water_volumes[WATER_VOLUME_SLOTS] = {};
int32_t g_water_volume_count = 0;

}  // namespace

int32_t water_volume_create(const zone_water_body* body, uint16_t zone_id)
{
    if (body == nullptr || !zone_neighbour_call("water_volume_create", zone_id)) {
        return -1;
    }
    for (int32_t i = 0; i < WATER_VOLUME_SLOTS; ++i) {
        if (g_water_volumes[i] == nullptr) {
            g_water_volumes[i] = body;
            ++g_water_volume_count;
            return i;
        }
    }
    return -1;
}

void water_volume_remove(int32_t id)
{
    if (id < 0 || id >= WATER_VOLUME_SLOTS || g_water_volumes[id] == nullptr) {
        return;
    }
    g_water_volumes[id] = nullptr;
    --g_water_volume_count;
}

int32_t water_volume_count()
{
    return g_water_volume_count;
}
