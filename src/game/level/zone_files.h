// The zone files of stream containers: what the world streamer calls when a
// zone container arrives or leaves. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct stream2_container;
struct zone_trigger_records;

// Detaches the objects of the container's zones before the container is
// released. For now it records the call (the count and the last container)
// until the zone file load exists.
void zone_container_release_objects(stream2_container* container, bool notify);
uint32_t zone_container_release_calls();
const stream2_container* zone_container_last_released();

// Loads the zone file of an arrived container. For now it answers true and
// counts the call (tests read the count) until the zone file load exists.
bool zone_container_load(stream2_container* container);
uint32_t zone_container_load_calls();
// Collects the trigger definition records of a loaded container, at most
// `capacity`; their count. For now a container holds none.
uint32_t zone_trigger_definitions_collect(const stream2_container* container, zone_trigger_records* out,
                                          uint32_t capacity);

// The zone name of a zone data file: world name, "~", a part letter ("f"
// or "s"), the zone name, then the extension; for ".zonex" names the zone
// name ends at the next "~". Without `keep_markers` the first layer marker
// ("!", "$" or "`") is removed. False (out empty) without "~", without an
// end or when the name does not fit `size` (never cut).
bool zone_file_name_to_zone_name(const char* file_name, char* out, size_t size, bool keep_markers);
// The text after the first "~" up to the next ".", with the first layer
// marker removed; false (out empty) without "~" or "." or when it does not
// fit.
bool zone_file_name_to_zone_name_plain(const char* file_name, char* out, size_t size);
