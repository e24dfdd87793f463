// Zone ids and the two zone queries the object model asks when objects
// move. A zone id is 16 bits: ids below 8,192 are the always-loaded (global)
// zones, 0xFFFF is no zone.
//
// For now there is no world layout: the queries answer from a small table
// that tests set; without one every point lies in zone 0, every global id is
// loaded and no other id is (so that nothing is taken out of the simulation
// before zones stream). Main thread only.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

using world_cell_id = uint16_t;

constexpr world_cell_id WORLD_ZONE_INVALID = 0xFFFF;
constexpr world_cell_id WORLD_ZONE_GLOBAL_END = 0x2000;  // ids below are always loaded

// One zone of the table: its box, id and whether it is loaded.
struct world_zone_table_entry {
    bbox box;
    world_cell_id zone_id;
    bool loaded;
};

// The zone containing the point: the first table entry whose box holds it
// (boxes include their faces), WORLD_ZONE_INVALID when none does; zone 0
// without a table.
world_cell_id world_zone_from_point(vector3 point, bool grid_only = false);
// Whether a zone is loaded: a table entry's flag; otherwise true for global
// ids and false for every other id.
bool world_zone_is_loaded(world_cell_id zone_id);
// True below 8,192.
constexpr bool zone_id_is_global(world_cell_id zone_id)
{
    return zone_id < WORLD_ZONE_GLOBAL_END;
}

// The world's fixed extents: x from -3000 to 3000, z from -3000 to 2700,
// y 0 (the physics world grows them into its broadphase box).
void world_bounds_get(bbox* out);

// Sets the table (the caller keeps it alive); null or 0 entries removes it.
void world_zones_set_table(const world_zone_table_entry* entries, uint32_t count);
