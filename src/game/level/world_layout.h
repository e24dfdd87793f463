// The world's grid settings, which the zone lookup and the stream layers
// read: the size of a zone cell, the number of columns and rows, the half
// extents of the world and the values derived from them; and the list of
// the world's zone names (the pause map's bounds read it).
//
// The layout file (<world>.wlayoutx) is a table (.xtbl) whose Table holds
// the nine primary values as child elements named like the fields below
// ("zone_width", ..., "max_city_z"). Main thread only (the city-load thread
// during a load).
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

/// The grid settings, with the defaults of a world without a layout file.
struct world_grid_settings {
    float zone_width = 320.0f;   // cell width along x
    float zone_height = 280.0f;  // cell depth along z
    float trigger_grow_x = 120.0f;
    float trigger_grow_z = 120.0f;
    int32_t num_zones_x = 25;  // columns
    int32_t num_zones_z = 25;  // rows
    float max_city_x = 2000.0f;
    float max_city_y = 2000.0f;
    float max_city_z = 2000.0f;
    // Derived (world_grid_set computes them).
    float half_width = 160.0f;
    float half_depth = 140.0f;
    float brick_width = 479.5f;
    float brick_depth = 559.5f;
    float brick_height = 4000.0f;
};

// Zone names the list holds at most.
constexpr uint32_t WORLD_ZONE_NAME_LIST_MAX = 2048;

// The layout file names of the primary values, in reading order.
constexpr const char* WORLD_LAYOUT_KEYS[9] = {"zone_width",     "zone_height", "trigger_grow_x",
                                              "trigger_grow_z", "num_zones_x", "num_zones_z",
                                              "max_city_x",     "max_city_y",  "max_city_z"};
// Layout file paths longer than this are refused, not cut.
constexpr size_t WORLD_LAYOUT_PATH_SIZE = 256;

// Reads a layout file (or its text, which is parsed in place) into `out`: a
// missing key reads 0 and the derived values follow from what was read.
// False, with `out` untouched, when the text is not a table or an integer
// does not fit 32 bits (the table reader would wrap it silently).
bool world_layout_read(const char* path, world_grid_settings* out);
bool world_layout_read_from_memory(char* text, size_t length, world_grid_settings* out);
// Whether a grid can be streamed: every size finite and above 0, at least
// one column and row, and the quarter grid (2C x 2R) within the 8,192 ids
// of a layer. The message names the first value refused (may be null).
bool world_layout_valid(const world_grid_settings& settings, const char** why);

// The process-wide settings.
const world_grid_settings& world_grid();
// Fills the derived values of `settings` from its primary ones: half width
// and depth, the brick extents.
void world_grid_derive(world_grid_settings* settings);
// Takes the primary values of `settings` and derives the rest.
void world_grid_set(const world_grid_settings& settings);
// Back to the defaults.
void world_grid_reset();

class v_allocator;
struct stream2_container;

// Loads the world's layout: reads <world>.wlayoutx (a missing file gives the
// defaults, or one cell of the whole city for a single-zone world), mounts
// the high-mip and cube-map packfiles of the level (a missing one is
// reported and the load goes on), resets the stream and query locks, runs
// the zone layout build, prepares the texture streamer and collects the
// zone-name list from the listed containers. False, with the grid settings
// as they were, for a world name that is not a content name, a path that
// does not fit, a layout file that does not read or whose grid cannot be
// streamed (reported with the file), or a failed build.
bool world_layout_load(const char* world, v_allocator* temp_allocator, v_allocator* global_allocator);
// Tears the layout down: marks the world as tearing down, releases the
// texture streamer's textures, clears the streamer, resets the world's
// streaming allocator, unmounts the level's packfiles and clears both world
// flags.
void world_layout_unload();
// Whether the layout asked for reduced texture detail (the streaming detail
// level was below 100 at load).
bool world_layout_reduced_detail();
// The streaming allocator the world's zones use (26), reset at unload.
constexpr uint32_t WORLD_STREAM_ALLOCATOR = 26;
// Containers the zone layout build lists at most.
constexpr uint32_t WORLD_LAYOUT_CONTAINERS_MAX = 8192;

// ---- the world's packfiles ----
// Whether the world is a single zone: its packfile "<world>~dflt" is in the
// cache folder. A world name the file layer would not take as a content name
// (absolute, a drive, "..") or too long for a path answers false.
bool world_is_single_zone(const char* world);
// Whether the world's packfile "<world>", else "<world>~dflt", is there; the
// clip player asks it of world names read from clips.
bool world_packfile_exists(const char* world);

// ---- zone streaming ----
// Loads the always-loaded layer, then steps layers 1 and 2 at the origin.
// False when the always-loaded load fails (a quit during its wait).
bool world_zone_stream_start();
// The focus every stream step of these entry points uses (the camera's or
// the player's position).
void world_zone_set_focus(const vector3& focus);
vector3 world_zone_focus();
// One step of every layer at the focus and a texture-streamer step; true
// when the stream queue is idle.
bool world_zone_stream_step();
// Steps and runs the queue (world_streamer_pump_queue: waiting for
// outstanding reads, never longer than 1 ms a pass) until the queue is idle
// (true) or a quit is requested (false). It waits as long as the queue is
// busy.
bool world_zone_stream_until_idle();
// Whether every loaded zone's container has arrived (world_streamer_settled).
bool world_zone_streaming_settled();
// The stream container's request and release, for the world object.
bool world_zone_container_request(stream2_container* container);
void world_zone_container_release(stream2_container* container);

// Collects the zone-name list from the listed containers: in each container
// of type 27, 29, 31, 32, 33 or 34, every "Buffer" file adds the name of the
// latest zone data file before it ("Zone (fast)" or "Zone (slow)"), without
// its layer marker, copied into the allocator. The list keeps the first
// 2,048; one message names the world and the count dropped. Returns the
// names listed.
uint32_t world_zone_names_collect(const char* world, stream2_container* const* containers, uint32_t count,
                                  v_allocator* allocator);
// The world's zone-name list: pointers the caller keeps alive. Adding past
// 2,048 names drops the name (false).
bool world_zone_names_add(const char* name);
void world_zone_names_clear();
uint32_t world_zone_name_count();
const char* world_zone_name_at(uint32_t index);
