// The vehicle AI's height-map tiles, one per loaded zone that carries a
// height map. For now only the set of zone ids is kept; the tiles come with
// the vehicle AI. Main thread only.
#pragma once

#include <cstdint>

#include "game/level/world_zones.h"

struct city_zone;

constexpr uint32_t HEIGHTMAP_ZONES_MAX = 1008;

// Forgets every zone.
void heightmap_reset();
// Enters the record's zone id when the record has a height map and the id is
// not in the set yet (nothing when the set is full).
void heightmap_register_zone(const city_zone* zone);
// Takes the id out of the set.
void heightmap_unregister_zone(world_cell_id id);
bool heightmap_zone_registered(world_cell_id id);
uint32_t heightmap_zone_count();
