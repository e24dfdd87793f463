// Zone ids and the zone queries: which zone holds a point, what a zone name
// means as an id, a zone's name and box, whether it is loaded, and the zones
// a point lies in. Every place of the world belongs to a zone named by a
// 16-bit world_cell_id: the layer in bits 15-13, the index in bits 12-0.
//
//   layer 0  0x0000-0x1FFF  always loaded; 0x1FFF is the whole world "awld"
//   layer 1  0x2000-        first trigger layer (names ending "!"), each zone
//                           defined by an interior volume
//   layer 2  0x4000-        second trigger layer (names ending "$")
//   layer 3  0x6000-        the brick grid of city zones: 0x6000 + row x C +
//                           column; 0x6000 is also "dflt" of a one-cell world
//   layer 4  0x8000-        quarter zones: 0x8000 + row x 2C + column
//   layer 5  0xA000-        third trigger layer (names ending in '`')
//   0xDFFF                  every zone outside the world layout
//   0xFFFF                  no zone
//
// The always-loaded part of a streamed zone is named with "~al": a brick's
// has the brick's index in layer 0, a trigger zone's the index offset by C²,
// 2C² or 3C² for layers 1, 2 and 5 (C = columns).
//
// Grid values come from world_layout.h, the zones of the stream layers from
// the world streamer (world_streamer.h), zone records from city_zone.h and
// trigger volumes from the trigger table below. All of this runs on the main
// thread; the tables have no lock of their own.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

using world_cell_id = uint16_t;

class interior_volume;

constexpr world_cell_id WORLD_ZONE_INVALID = 0xFFFF;
constexpr world_cell_id WORLD_ZONE_AWLD = 0x1FFF;          // the whole world
constexpr world_cell_id WORLD_ZONE_OUTSIDE = 0xDFFF;       // zones outside the layout
constexpr world_cell_id WORLD_ZONE_GRID_BASE = 0x6000;     // layer 3; also "dflt"
constexpr world_cell_id WORLD_ZONE_QUARTER_BASE = 0x8000;  // layer 4
constexpr world_cell_id WORLD_ZONE_GLOBAL_END = 0x2000;    // ids below are always loaded
constexpr world_cell_id WORLD_ZONE_INDEX_MASK = 0x1FFF;
constexpr world_cell_id WORLD_ZONE_SUBTABLE = 0x1000;  // bit 12 in layers 1-5
constexpr uint32_t WORLD_ZONE_LAYERS = 6;              // layers with a stream layer
constexpr uint32_t WORLD_TRIGGER_ZONE_SLOTS = 119;
constexpr uint32_t WORLD_ZONE_NAME_MAX = 255;  // characters of a looked-up name
// The most trigger zones world_active_trigger_zones_at_point gives.
constexpr uint32_t WORLD_ACTIVE_TRIGGER_ZONES_MAX = 8;

constexpr uint32_t world_zone_layer(world_cell_id id)
{
    return static_cast<uint32_t>(id >> 13);
}

// ---- id tests ----
constexpr bool world_zone_is_always_loaded(world_cell_id id)
{
    return world_zone_layer(id) == 0;
}
constexpr bool world_zone_is_layer1(world_cell_id id)
{
    return world_zone_layer(id) == 1;
}
constexpr bool world_zone_is_layer2(world_cell_id id)
{
    return world_zone_layer(id) == 2;
}
constexpr bool world_zone_is_trigger_zone(world_cell_id id)
{
    return world_zone_is_layer1(id) || world_zone_is_layer2(id);
}
constexpr bool world_zone_id_has_subtable(world_cell_id id)
{
    return (id & WORLD_ZONE_SUBTABLE) != 0;
}
// True below 8,192.
constexpr bool zone_id_is_global(world_cell_id id)
{
    return id < WORLD_ZONE_GLOBAL_END;
}
// The layer-0 twin ("~al") of a brick zone: 0x6000 + n gives n; every other
// id the invalid id.
constexpr world_cell_id world_zone_al_id(world_cell_id id)
{
    return world_zone_layer(id) == 3 ? static_cast<world_cell_id>(id & WORLD_ZONE_INDEX_MASK) : WORLD_ZONE_INVALID;
}

// ---- name tests ----
// Exactly four digits, or five characters or more whose first four are
// digits and whose fifth (lower-cased) is one of ! $ ^ ` ~.
bool is_grid_zone_name(const char* name);
// The name from its first tilde is "~al" (ignoring case).
bool zone_name_is_al(const char* name);
bool zone_name_is_awld(const char* name);
bool zone_name_is_dflt(const char* name);
// Copies the name up to and including its first caret (without one, its
// first tilde), cut to length - 1 and terminated; true when it has neither
// (the whole name is copied).
bool world_zone_split_name(const char* name, char* out, uint32_t length);
// Copies what follows the first caret, without a trailing "h0" to "h3" when
// the copy is longer than two characters; false (an empty copy) without a
// caret.
bool world_zone_strip_quarter_suffix(const char* name, char* out, uint32_t length);

// ---- ids of points and names ----
// The zone holding the point: unless grid_only, a trigger zone of layer 1
// (the first the layer lists at the point) or of layer 2 (the first listed
// in order) whose interior volume contains the point; else the brick cell
// of the grid. The invalid id outside the grid, for a point that is not a
// number or too far out, and for a grid the ids cannot name (a cell of size
// 0 or not a number, more than 8,192 cells).
world_cell_id world_zone_from_point(vector3 point, bool grid_only = false);
// The id a zone name stands for (ignoring case): "awld", "dflt", grid names
// (four digits, then "h" for a quarter zone), their "~al" twins, and
// otherwise the streamer's name table. The invalid id when not found, for a
// name longer than 255 characters, and for grid names of a grid the ids
// cannot name.
world_cell_id world_zone_id_from_name(const char* name);
// "awld" for 0x1FFF; a layer-0 zone's record name; else the name of the
// container of the layer entry; null when nothing is found.
const char* world_zone_get_name(world_cell_id id);

// ---- loaded state ----
// Ids below 8,192 are always loaded; 0xDFFF exactly while a zone record
// with that id is registered; other ids when their layer entry's current
// variant's container is loaded. False for the invalid id.
bool world_zone_is_loaded(world_cell_id id);
// The same for streamed zones only: false below 8,192.
bool world_streamed_zone_is_loaded(world_cell_id id);

// ---- areas ----
// Whether the point lies in the zone: trigger zones by their interior
// volume, other streamed zones by their layer entry's box (x and z within,
// y not below min.y - 0.025; the top is not tested; no entry: the empty box
// at the origin). False for the invalid id, 0xDFFF and layers 0 and 4.
bool world_zone_contains_point(vector3 point, world_cell_id id);
// The box of the brick cell (column, row): the inverse of the grid rule; y
// from -max_city_y to max_city_y.
void world_zone_cell_bounds(int32_t column, int32_t row, vector3* min, vector3* max);
// A grid name's cell box (column: the first two digits, row: the next two):
// true; any other name: false with the box of the whole world.
bool world_zone_name_bounds(const char* name, vector3* min, vector3* max);
// The box of the grid zones of the world's zone-name list, each widened by
// 160 in x and 116 in z, skipping cells wholly outside the pause map's
// rectangle (the City_pause_map_* tunables); an inverted box when none.
void world_zone_grid_names_bounds(vector3* min, vector3* max);

/// A list the caller bounds.
struct world_cell_id_list {
    world_cell_id* ids;
    uint32_t capacity;
    uint32_t count;
};
// Appends the zones of layers 0 to 4 at the point (at most 1, 1, 7, 7 and 4
// of them); false when one found the list full.
bool world_zones_at_point(vector3 point, world_cell_id_list* list);
// At most 8: the first layer-1 zone at the point whose volume is active,
// then every layer-2 zone at the point whose volume is active.
uint32_t world_active_trigger_zones_at_point(world_cell_id* out, vector3 point);

// ---- trigger zones ----
// Enters the interior volume under its zone id (layer 1 or 2, a
// zone-defining volume); nothing when the id has a volume already or the
// 119 slots are used.
void world_trigger_zone_register(interior_volume* volume);
// Takes the entry out only when it names this volume.
void world_trigger_zone_unregister(interior_volume* volume);
interior_volume* world_trigger_zone_volume(world_cell_id id);
void world_trigger_zones_clear();

// ---- requested zones ----
// A quarter zone by name ("0101h2"): the zone before the last "h" is looked
// up, and the first quarter zone at its centre whose container name begins
// with the given name is added to layer 4's requested list (unless listed or
// the list is full). False when either is not found, or the name has no "h".
bool world_zone_request(const char* name);
// Adds the zone of the name to its layer's requested list; a layer-1 zone
// only while layer 1 has no request. False when the name is unknown or the
// layer-1 rule refuses.
bool world_zone_request_only(const char* name);
// Removes every request of the zone; false when the name is unknown.
bool world_zone_unrequest(const char* name);
// One to eight ids (other counts do nothing), in order: layers 0 and 4 are
// skipped, layers 6 and 7 end the walk, a layer-1 id ends it while layer 1
// holds a request; the others are added when absent and there is room.
void world_zone_request_list(const world_cell_id* ids, uint32_t count);
void world_zone_clear_requests_layer1();
void world_zone_clear_requests_layer4();
void world_zone_clear_requests_layers23();

// ---- locks ----
// Per-layer counters (layers 0-5): a layer is locked while its counter is
// not 0. The query lock holds a layer's point queries, the stream lock its
// streaming. With the run-a-step flag, the query lock's change is followed
// by one stream step at the focus (world_zone_stream_step) and one pass of
// the stream queue.
void world_zone_set_query_lock(uint32_t layer, bool on, bool run_step);
void world_zone_set_query_lock_all(bool on);
void world_zone_set_stream_lock(uint32_t layer, bool on);
void world_zone_set_stream_lock_all(bool on);
bool world_zone_query_locked(uint32_t layer);
bool world_zone_stream_locked(uint32_t layer);
// Every counter back to 0 (each layout load does this).
void world_zone_locks_reset();

// ---- records ----
// Shows or hides the zone records of the id's layer entry (its current
// container's and the "~al" companion's); nothing for 0xDFFF and ids above
// 0x9FFF.
void world_zone_set_shown(world_cell_id id, bool shown);
// The zone physics record of the zone record with that id, or null.
void* world_zone_collision_of(world_cell_id id);

// The world's fixed extents: x from -3000 to 3000, z from -3000 to 2700,
// y 0 (the physics world grows them into its broadphase box).
void world_bounds_get(bbox* out);
