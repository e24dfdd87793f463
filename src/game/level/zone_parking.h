// A zone's parking body: the "Parking" section is the physics layer's
// parking-body blob (a tree over the parking spots), loaded as one fixed
// body with the parked-vehicle filter, property 19 = 1 and property 7 = the
// zone id, added to the physics world. The thread that runs the stream step.
#pragma once

#include <cstdint>

struct city_zone;

// Loads the body from the section's payload; the record keeps the body and
// the address after the blob. False (nothing kept) for a blob the physics
// layer refuses or no free body.
bool zone_parking_body_load(city_zone* zone, const uint8_t* data, uint64_t size);
// Takes the body out of the world; nothing when the zone has none.
void zone_parking_body_remove(city_zone* zone);
