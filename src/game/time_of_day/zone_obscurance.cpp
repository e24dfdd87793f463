#include "game/time_of_day/zone_obscurance.h"

#include "game/level/zone_neighbours.h"

void zone_obscurance_zone_loaded(const char*, uint16_t zone_id)
{
    zone_neighbour_call("zone_obscurance_zone_loaded", zone_id);
    zone_neighbour_hold(1);
}

void zone_obscurance_zone_unloaded(const char*, uint16_t zone_id)
{
    zone_neighbour_call("zone_obscurance_zone_unloaded", zone_id);
    zone_neighbour_hold(-1);
}
