#include "game/navigation/zone_networks.h"

#include "game/level/zone_neighbours.h"

namespace {

bool zone_network_take(const char* name, uint16_t zone_id)
{
    if (!zone_neighbour_call(name, zone_id)) {
        return false;
    }
    zone_neighbour_hold(1);
    return true;
}

void zone_network_give(const char* name, uint16_t zone_id)
{
    zone_neighbour_call(name, zone_id);
    zone_neighbour_hold(-1);
}

}  // namespace

bool pf_tile_register(uint16_t zone_id, const uint8_t*, uint64_t, uint32_t)
{
    return zone_network_take("pf_tile_register", zone_id);
}

void pf_tile_unregister(uint16_t zone_id, uint32_t)
{
    zone_network_give("pf_tile_unregister", zone_id);
}

bool road_network_load(uint16_t zone_id, const uint8_t*, uint64_t)
{
    return zone_network_take("road_network_load", zone_id);
}

void road_network_unload(uint16_t zone_id)
{
    zone_network_give("road_network_unload", zone_id);
}

bool sidewalk_network_load(uint16_t zone_id, const uint8_t*, uint64_t)
{
    return zone_network_take("sidewalk_network_load", zone_id);
}

void sidewalk_network_unload(uint16_t zone_id)
{
    zone_network_give("sidewalk_network_unload", zone_id);
}

bool traffic_signals_section_load(uint16_t zone_id, const uint8_t*, uint64_t)
{
    return zone_network_take("traffic_signals_section_load", zone_id);
}

void traffic_signals_section_unload(uint16_t zone_id)
{
    zone_network_give("traffic_signals_section_unload", zone_id);
}
