#include "game/objects/zone_object_events.h"

#include "game/level/zone_neighbours.h"

void objects_pending_recheck(uint16_t zone_id)
{
    zone_neighbour_call("objects_pending_recheck", zone_id);
}

void door_zone_loaded(uint16_t zone_id)
{
    zone_neighbour_call("door_zone_loaded", zone_id);
}

void door_zone_unloaded(uint16_t zone_id)
{
    zone_neighbour_call("door_zone_unloaded", zone_id);
}

void script_triggers_zone_recheck(uint16_t zone_id)
{
    zone_neighbour_call("script_triggers_zone_recheck", zone_id);
}

void objects_zone_detach(uint16_t zone_id)
{
    zone_neighbour_call("objects_zone_detach", zone_id);
}

void level_objects_zone_detach(uint16_t zone_id)
{
    zone_neighbour_call("level_objects_zone_detach", zone_id);
}
