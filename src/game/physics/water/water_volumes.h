// The water volumes of loaded zones as the physics side keeps them: a table
// of 300 slots, each the box a zone registered. Main thread.
#pragma once

#include <cstdint>

struct zone_water_body;

constexpr int32_t WATER_VOLUME_SLOTS = 300;

// The slot of the volume, or -1 when every slot is in use.
int32_t water_volume_create(const zone_water_body* body, uint16_t zone_id);
// Frees the slot; other ids are ignored.
void water_volume_remove(int32_t id);
// Slots in use.
int32_t water_volume_count();
