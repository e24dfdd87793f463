// The zone layout build: turns a world's zone containers into the world
// streamer's six stream layers, registers every zone name with its id,
// builds the zone-swap table and lists the containers. Runs once per world
// load, on the city-load thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/level/stream_grid_format.h"

class string_pool;
class v_allocator;
struct stream2_container;
struct stream_layer_entry;
struct world_streamer;

constexpr uint32_t ZONE_LAYOUT_PACKAGE_NAME_SIZE = 64;

/// The packages whose grid files and zone files a build reads: entry 0 is
/// the base game (empty name), then the loaded content packages in id order.
struct zone_layout_packages {
    char names[STREAM_GRID_FILES_MAX][ZONE_LAYOUT_PACKAGE_NAME_SIZE];
    uint32_t count;
};

// The base game and the mounted content packages, in id order, at most six.
void zone_layout_packages_collect(zone_layout_packages* out);

// Builds the streamer's layers for the world and lists its zone containers
// into `out` after the `*out_count` already there (at most `capacity` in
// all), adding their number to `*out_count`. With the world packfile
// (<world>_0, with high detail also <world>_1) found, the layers come from
// the stream grid files; without it from the zone files found along the
// packfile rows (<world>~*.czn_pc, and <world>~?<package>_*.czn_pc per
// loaded package; a package without any is skipped, the base game without
// any fails). True when containers were listed.
bool zone_layout_build(const char* world, v_allocator* temp_allocator, v_allocator* world_allocator, uint32_t platform,
                       stream2_container** out, uint32_t capacity, uint32_t* out_count, bool want_awld_textures,
                       const char* package_prefix, bool high_detail);

// Hands zone files (names like <world>~f<zone>.czn_pc) to the layers: the
// layer-0 pass takes the always-loaded ones ("~al" files and "awld"), the
// other pass the streamed ones, by the marker after the zone's name ("!"
// layer 1, "$" layer 2, "`" layer 5, else layer 3, whose zones also go to
// the quarter layer 4). A zone seen before in the call is skipped, and so
// (reported) is one whose "dlc" number names no table. The compacting
// layer-0 pass first defines the compact container ("awld_compact", or
// "<prefix>_awld_compact") holding the always-loaded zone files, unless
// there are none or it exists. False when a layer refuses a zone (a missing
// container, a full table), the compact container cannot be defined or
// `temp_allocator` has no room for the call's name table.
bool zone_layout_add_zone_files(const char* const* files, uint32_t count, v_allocator* temp_allocator,
                                v_allocator* world_allocator, const char* world, const char* package_prefix,
                                bool layer0_pass, bool compact);

/// What a grid file needs per layer: its table count and per table the
/// entry count (the highest index + 1).
struct stream_grid_sizes {
    uint32_t tables[STREAM_GRID_LAYER_MAX + 1];
    uint32_t entries[STREAM_GRID_LAYER_MAX + 1][STREAM_GRID_TABLES];
};

// Checks a whole grid file (every field inside the file, layers, record
// layers, table and entry indices) and, when it passes, raises `sizes` to
// what it needs. `swap`: the file is of the other byte order.
bool stream_grid_check(const uint8_t* data, size_t size, bool swap, stream_grid_sizes* sizes);

// Fills the streamer's layers (made without tables) from <world>.grid_pc and
// each further package's <package>_<world>.grid_pc, after loading the
// containers they name (stream_grid.asm_pc, <package>_stream_grid.asm_pc).
// Files are read into `temp_allocator` and given back. A malformed file is
// refused whole (reported) and the others are used; a missing base file
// builds nothing and still answers true (reported). False when the
// streamer's allocator runs out.
bool stream_grid_build(world_streamer* streamer, v_allocator* temp_allocator, string_pool* strings,
                       const zone_layout_packages* packages);

// The level string pool (786,432 bytes, names found by hash) from the world
// allocator, which keeps it until the streamer's clear; null when it does
// not fit.
string_pool* zone_layout_level_strings(v_allocator* world_allocator);

// A new entry: column, row, layer, `capacity` empty slots from the allocator
// (none for 0), slot count 0, current variant 0. False when the slots
// cannot be had.
bool stream_cell_init(stream_layer_entry* entry, uint8_t column, uint8_t row, uint16_t layer, uint32_t capacity,
                      v_allocator* allocator);

// The always-loaded texture package of the world (<world>_awld.cpeg_pc)
// into the streamer; false when there is none.
bool zone_layout_awld_package(world_streamer* streamer, const char* world);

// Checks the layer-0 tables (one entry each at most; an empty slot 0 takes
// the entry's last slot; a missing entry gets the compact container when it
// exists), prepares the textures, registers the zone names and variants and
// takes the memory figures of every container not held or loading. False
// for a layer-0 table of more than one entry.
bool zone_layout_finish(world_streamer* streamer);

// Enters every container name of layers 1, 2, 3 and 5 in the name table
// under its entry's id and builds the zone-swap table from the variant
// slots. An entry without its slot-0 container is reported and skipped.
void zone_layout_register_names(world_streamer* streamer);

// Texture placement of zone containers: up to seven groups, each holding at
// most 0x304000 CPU bytes and below 27,648,000 GPU bytes of textures.
constexpr uint32_t TEXTURE_PACK_SLOTS = 7;
constexpr uint64_t TEXTURE_PACK_CPU_MAX = 0x304000;
constexpr uint64_t TEXTURE_PACK_GPU_LIMIT = 27648000;
constexpr uint8_t TEXTURE_PACK_PRIORITY = 66;

// Places the container's distinct texture files (asset classes 16 and 17),
// largest (CPU + GPU) first, each into the first group where both totals
// stay within the limits; the group is the file's. A texture that fits no
// group keeps its own and is reported (false). Except for "Zone (High
// LOD)" containers the streaming priority is raised to 66.
bool container_pack_textures(stream2_container* container);
// Adds the texture packages of the container (its files of classes 16 and
// 17, as "<name>.cpeg_pc") to the resident bitmap list.
void zone_layout_set_preloads(stream2_container* container);
// The always-loaded layer's containers are filtered against the resident
// bitmaps and their textures made resident; then the textures of every
// defined zone container (types 29 to 34) are packed, and containers of
// types 39 and 40 mark their class-32 files as placed by archive sizes.
void zone_layout_prepare_textures(world_streamer* streamer);
