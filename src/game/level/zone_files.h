// The zone files of stream containers: what the world streamer calls when a
// zone container arrives or leaves. Main thread only.
#pragma once

#include <cstdint>

struct stream2_container;

// Detaches the objects of the container's zones before the container is
// released. For now it records the call (the count and the last container)
// until the zone file load exists.
void zone_container_release_objects(stream2_container* container, bool notify);
uint32_t zone_container_release_calls();
const stream2_container* zone_container_last_released();
