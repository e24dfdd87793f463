// The zone files of stream containers: what the world streamer calls when a
// zone container arrives or leaves, and the load and unload of one zone from
// its files. The thread that runs the stream step (the main thread, or the
// city-load thread while it holds the world).
#pragma once

#include <cstddef>
#include <cstdint>

struct stream2_container;
struct zone_trigger_records;
struct c_object;
struct hkp_mopp_code;

// Releases the objects of the container's zones before the container is
// released: for each zone of the container while it is the zone being
// unloaded, its activations are cancelled and every handle of its world blob
// is destroyed, an object the co-op peer owns with its replication entry
// released first (with `notify`, the world's destroy walk runs after); then
// an object refresh pass. Counts the calls (tests read the count).
void zone_container_release_objects(stream2_container* container, bool notify);
// Releases the replication entry of every object of the world that has one
// (the world is reset under the clip editor).
void world_objects_release_replication();
uint32_t zone_container_release_calls();
const stream2_container* zone_container_last_released();

// Loads the zones of an arrived container: false unless it is loaded, or
// when a zone fails (what that zone took is given back). The load hook of
// the zone container types.
bool zone_container_load(stream2_container* container);
uint32_t zone_container_load_calls();
// Unloads the zones of a container (its unload hook).
void zone_container_unload(stream2_container* container);

/// One part (fast or slow) of a zone: its header file and data file with
/// their sizes; null for a part the group lacks.
struct zone_file_part {
    void* header = nullptr;
    uint64_t header_size = 0;
    uint8_t* data = nullptr;
    uint64_t data_size = 0;
};

// Loads one zone from its files: the headers checked, a record registered,
// every section read and handed on, the record listed and announced. False
// (with a message naming the zone and what failed) when a header is bad,
// both are missing, the record pool is full or a section or a hand-off
// fails; what the zone took until then is given back and the record is
// returned. `buffer` becomes the zone's object list (8 bytes an object).
bool zone_file_load(const char* name, const zone_file_part& slow, const zone_file_part& fast, void* buffer,
                    uint64_t buffer_size, stream2_container* container);
// Unloads the zone of that name: every hand-off given back in reverse, the
// record unlisted, unregistered and returned. Nothing for an unknown name.
void zone_file_unload(const char* name);

// One static collision instance over placements (of a loaded zone): per
// placement its low-detail mesh's physics shape, or a box of half that
// mesh's box, placed by the placement; in a streamed zone only placements
// with C_OBJECT_FLAG_COLLIDES. The shapes make one list under one tree with
// the batch's tree code, a fixed body with the zone id. Its index, or 0xFFFF
// when none is free.
uint16_t zone_collision_batch_build(const c_object* const* placements, uint64_t count, const hkp_mopp_code& code,
                                    uint16_t zone_id, bool streamed);

// Empties the table of keyed placements (at the start of a world load).
void zone_object_keys_clear();
// The keyed placement, or null.
c_object* zone_object_key_find(uint64_t key);

// Collects the trigger definitions of a loaded container's zones (the
// "Interior triggers" of their fast data, one run per section), at most
// `capacity`; their count.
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
