#include "game/audio/audio_emitter_tree.h"

#include "game/level/zone_neighbours.h"

void audio_emitter_tree_add(recursive_bbox*, uint16_t zone_id)
{
    zone_neighbour_call("audio_emitter_tree_add", zone_id);
    zone_neighbour_hold(1);
}

void audio_emitter_tree_remove(uint16_t zone_id)
{
    zone_neighbour_call("audio_emitter_tree_remove", zone_id);
    zone_neighbour_hold(-1);
}
