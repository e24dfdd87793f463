// The parking spots of each loaded zone, as the zone's parking body names
// them: entry k + 1 of a zone's list is the spot that child k of the parking
// body stands for (entry 0 is unused). For now a small table that the zone
// loader (and tests) fill; main thread only.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"

constexpr uint32_t WORLD_ZONE_PARKING_ZONES = 16;

struct world_zone_parking_spot_list {
    const object_handle* handles = nullptr;  // the caller's storage
    uint32_t count = 0;
};

// The zone's list, or null when the zone has none.
const world_zone_parking_spot_list* world_zone_parking_spots(uint16_t zone_id);
// Sets (or with a count of 0, drops) the zone's list; the handles stay the
// caller's and must outlive the entry. False when the table is full.
bool world_zone_parking_spots_set(uint16_t zone_id, const object_handle* handles, uint32_t count);
// Drops every zone's list.
void world_zone_parking_spots_clear();
