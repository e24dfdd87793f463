#include "game/vehicle_ai/heightmap.h"

#include <algorithm>

#include "game/level/city_zone.h"

namespace {

world_cell_id g_heightmap_zones[HEIGHTMAP_ZONES_MAX];
uint32_t g_heightmap_count = 0;

}  // namespace

void heightmap_reset()
{
    g_heightmap_count = 0;
}

void heightmap_register_zone(const city_zone* zone)
{
    if (zone == nullptr || zone->heightmap == nullptr || heightmap_zone_registered(zone->zone_id) ||
        g_heightmap_count >= HEIGHTMAP_ZONES_MAX) {
        return;
    }
    g_heightmap_zones[g_heightmap_count++] = zone->zone_id;
}

void heightmap_unregister_zone(world_cell_id id)
{
    world_cell_id* const end = std::remove(g_heightmap_zones, g_heightmap_zones + g_heightmap_count, id);
    g_heightmap_count = static_cast<uint32_t>(end - g_heightmap_zones);
}

bool heightmap_zone_registered(world_cell_id id)
{
    return std::find(g_heightmap_zones, g_heightmap_zones + g_heightmap_count, id) !=
           g_heightmap_zones + g_heightmap_count;
}

uint32_t heightmap_zone_count()
{
    return g_heightmap_count;
}
