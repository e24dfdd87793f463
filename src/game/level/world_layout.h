// The world's grid settings, which the zone lookup and the stream layers
// read: the size of a zone cell, the number of columns and rows, the half
// extents of the world and the values derived from them; and the list of
// the world's zone names (the pause map's bounds read it).
//
// For now the settings hold their defaults until a test (or a caller) sets
// them; the layout file reader, its checks and the name collection come with
// the world layout. Main thread only (the city-load thread during a load).
#pragma once

#include <cstdint>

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

// The process-wide settings.
const world_grid_settings& world_grid();
// Takes the primary values of `settings` and derives the rest: half width
// and depth, the brick extents.
void world_grid_set(const world_grid_settings& settings);
// Back to the defaults.
void world_grid_reset();

// The world's zone-name list: pointers the caller keeps alive. Adding past
// 2,048 names drops the name (false).
bool world_zone_names_add(const char* name);
void world_zone_names_clear();
uint32_t world_zone_name_count();
const char* world_zone_name_at(uint32_t index);
