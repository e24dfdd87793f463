// The world streamer: the six stream layers of the loaded world (null until
// a layout build makes them) and the table of every zone name of every
// layer with its id. It decides which zone containers are wanted around the
// focus point and streams them.
//
// It holds the layer pointers, the name table, the shown state of an
// entry's zone records, the stream step, the variant switch, the creation of
// the layers and the load of the always-loaded layer. Main thread only (the
// city-load thread during a load).
#pragma once

#include <cstdint>

#include "game/level/stream_layer.h"
#include "game/level/world_zones.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/hash/hash_table.h"

constexpr uint32_t WORLD_CELL_ID_NAME_SLOTS = 900;
constexpr uint32_t WORLD_CELL_ID_NAME_SIZE = 64;

/// Zone name -> id, ignoring case, names kept in the table.
using world_cell_id_name_table =
    str_data_hash_table<world_cell_id, WORLD_CELL_ID_NAME_SLOTS, WORLD_CELL_ID_NAME_SIZE, uint16_t>;

// Wanted ids of layers 0-4 per step; layer 5 is never stepped.
constexpr uint32_t WORLD_STREAM_WANTED_CAPACITY[5] = {6, 1, 7, 7, 4};
// Loads and unloads a step issues per layer at most.
constexpr uint32_t WORLD_STREAM_BATCH = 25;

/// The ids a step wants loaded, per layer.
struct world_stream_wanted {
    world_cell_id ids[5][7];
    uint32_t count[5];
};

class string_pool;
class v_allocator;
struct world_grid_settings;
struct zone_trigger_records;

// The zone-swap table: per variant key the zones that have that variant.
constexpr uint32_t STREAM_VARIANT_BUCKETS = 200;
constexpr uint32_t STREAM_VARIANT_RECORDS = 2048;
constexpr uint16_t STREAM_VARIANT_END = 0xFFFF;

/// One variant key's zones (24 bytes, from the streamer's allocator).
struct stream_variant_record {
    world_cell_id* ids;      // one per slot of that variant
    uint16_t count;          // slots counted for the key
    uint16_t next;           // next record of the bucket
    uint32_t key;            // checksum_stri of the variant name
    const char* first_name;  // the first container name seen with the key
};
static_assert(sizeof(stream_variant_record) == 24);

struct stream_variant_table {
    stream_variant_table()
    {
        for (uint16_t& head : heads) {
            head = STREAM_VARIANT_END;
        }
    }
    uint16_t heads[STREAM_VARIANT_BUCKETS];
    stream_variant_record* records[STREAM_VARIANT_RECORDS] = {};
    uint16_t count = 0;
};

constexpr uint32_t WORLD_STREAMER_NAME_SIZE = 64;
constexpr uint32_t WORLD_STREAMER_COMPACT_MAX = 6;  // the base game and five packages

struct world_streamer {
    v_allocator* allocator = nullptr;  // layers, tables and entries come from it
    char world_name[WORLD_STREAMER_NAME_SIZE] = {};
    uint32_t platform = 0;
    string_pool* strings = nullptr;  // the level string pool, kept until the clear
    bool single_zone = false;
    // The always-loaded texture package (the zone layout build finds it);
    // requested by the first step after a build that covers layer 2.
    stream2_container* awld_textures = nullptr;
    bool companions_hidden = false;  // that step has hidden the "~al" companions
    // The compact containers the layout build defined (one per package whose
    // always-loaded zones it trawled); the clear destroys those no layer
    // holds.
    stream2_container* compact[WORLD_STREAMER_COMPACT_MAX] = {};
    uint32_t compact_count = 0;
    stream_layer_base* layers[WORLD_ZONE_LAYERS] = {};
    world_cell_id_name_table cell_ids;
    stream_variant_table variants;
};

// Creates the six layers of a world with these grid settings from the
// allocator, which the streamer keeps: layers 0, 3 and 4 brick layers (a
// single-zone world has one cell in 3 and 4), 1, 2 and 5 trigger layers,
// each with its empty entry tables unless `with_tables` is false (the
// precomputed grid brings its own). False when the allocator runs out; the
// layers made so far stay until the clear.
bool world_streamer_create_layers(world_streamer* streamer, v_allocator* allocator, const world_grid_settings& settings,
                                  bool single_zone, bool with_tables);
// Loads the always-loaded layer 0 before play: holds its containers, steps
// layer 0 at the origin and pumps the queue (world_streamer_pump_queue)
// until idle, builds the trigger trees of layers 0 to 4 from the
// definitions of those containers and resolves their dependency names
// (unknown: 0xFFFF), then
// loads each container's zone file and releases its hold. False without
// layer 0, with a layer-0 table of more than one entry, on a quit request
// during the wait, when a container did not load or a tree already exists.
bool world_streamer_load_always(world_streamer* streamer);
// One pass of the stream queue, then the wait before the next, through the
// time source: until one of the head's outstanding reads finishes (at most
// 1 ms), 1 ms when the queue cannot go on by itself (it waits for memory,
// or this is not the streaming thread), none when the next pass has work.
void world_streamer_pump_queue();
// Resolves the dependency names of the definitions through the name table.
void world_streamer_resolve_dependencies(const world_streamer* streamer, zone_trigger_records* records, uint32_t count);
// The process-wide streamer.
world_streamer* world_streamer_get();
// The layer of an id (layers 0-5), or null.
stream_layer_base* world_streamer_layer(const world_streamer* streamer, uint32_t layer);
// The entry of an id in its layer, or null.
stream_layer_entry* world_streamer_entry(const world_streamer* streamer, world_cell_id id);
// Shows or hides the zone records of the entry's current container: with
// mode 0 the record itself (hidden flag, and the bits shifted left by 4 into
// its show flags); always its "~al" companion, which also enters (shown) or
// leaves (hidden) the id table and the vehicle AI's zone set unless mode is
// 2 or its id is not an always-loaded one; and, for a variant, the plain
// zone's companion. Nothing for a null entry or one without a current
// container.
void world_streamer_set_shown(world_streamer* streamer, stream_layer_entry* entry, bool shown, int32_t mode,
                              uint8_t bits);
// The wanted lists of a step at the point (`only_layer` -1: all layers; layer
// 0 is gathered only for -1 and 0). A layer without a stream layer wants
// nothing; a layer with requested ids wants those; otherwise, unless its
// point-query lock is held, it gathers around the point, except that layer
// 3 does not gather when layer 2 wants a zone. Grid ids that layer 2's trigger zones
// depend on move into layer 3's list, and a quarter (layer 4) stays wanted
// only while every city zone its cell overlaps is wanted.
void world_streamer_wanted(const world_streamer* streamer, const vector3& point, int32_t only_layer,
                           world_stream_wanted* out);
// The first step that covers layer 2 after a build (`only_layer` -1 or 2)
// first requests the always-loaded texture package and hides the "~al"
// companion zone of every variant (slot 1 on) of layers 0 to 4, once.
// One stream step at the point: unloads, layers 4 down to 0, the loaded ids
// no longer wanted or whose variant changed; then loads, layers 0 up to 4,
// the wanted ids not loaded; at most 25 each per layer, and only
// `only_layer` unless it is -1. Layers under a stream lock keep what they
// have. Allocates nothing.
void world_streamer_step(world_streamer* streamer, const vector3& point, int32_t only_layer);
// False while the current container of a loaded id is unloading, loading
// or aborting.
bool world_streamer_settled(const world_streamer* streamer);
// The variant key of a container name: the checksum of the part after "^",
// less a trailing "h0" to "h3" (a quarter's variant is its zone's); a name
// without "^" has the no-variant key.
checksum_stri stream_variant_key(const char* name);
// Makes the entry's slot whose container has the key its current variant;
// the no-variant key selects slot 0. False (nothing changed) for a null
// entry or when no slot has the key.
bool stream_entry_select_variant(world_streamer* streamer, stream_layer_entry* entry, checksum_stri key);
// Switches the zone of the id to the variant of the key: hides it, selects
// the variant (a city zone also on every quarter its cell overlaps; a
// quarter without the variant gets none), unloads at once a previous
// variant that is still loading, and shows it again. The step loads the new
// variant. Nothing for an id without an entry.
void world_streamer_switch_variant(world_streamer* streamer, world_cell_id id, checksum_stri key);
// Empties the zone-swap table (its records are the allocator's).
void world_streamer_variants_clear(world_streamer* streamer);
// The record of the key, or null.
stream_variant_record* world_streamer_variant_find(const world_streamer* streamer, uint32_t key);
// The record of the key, made (from the streamer's allocator) when missing;
// null when the table is full or the allocator refuses.
stream_variant_record* world_streamer_variant_add(world_streamer* streamer, uint32_t key, const char* name);

// Forgets the layout: empties the name table and the zone-swap table, runs every layer's unload_all
// (layers 5 down to 0: their requests are given back and their containers
// destroyed) and forgets it, releases and destroys the always-loaded
// texture package, and forgets the allocator and the flags.
void world_streamer_clear(world_streamer* streamer);
