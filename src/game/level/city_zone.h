// Zone records: one city_zone per loaded zone file, from one pool of 1,008
// records, entered in two process-wide tables (by id and by name) while the
// zone is loaded. The zone file load fills and registers them; the zone
// queries (world_zones.h) and the stream layers find them.
//
// The pool takes its lock around taking and giving back a record (the
// streaming thread loads zones while the main thread may release others);
// the tables have no lock: they change and are read on the main thread, or
// on the city-load thread while it holds the world.
#pragma once

#include <cstdint>

#include "game/level/world_zones.h"

constexpr uint32_t CITY_ZONE_CAPACITY = 1008;
constexpr uint32_t CITY_ZONE_NAME_SIZE = 64;  // 63 characters and the terminator

// city_zone::flags.
constexpr uint8_t CITY_ZONE_FLAG_ALWAYS_LOADED = 0x01;    // no cell streaming: every object shows with it
constexpr uint8_t CITY_ZONE_FLAG_INTERIOR_TOGGLE = 0x02;  // switches the interiors of other zones
constexpr uint8_t CITY_ZONE_FLAG_LOD_LIMITS = 0x04;
constexpr uint8_t CITY_ZONE_FLAG_NO_DISTANCE_HIDE = 0x08;
constexpr uint8_t CITY_ZONE_FLAG_OBJECTS_SHOWN = 0x10;
constexpr uint8_t CITY_ZONE_FLAG_HIDDEN = 0x20;
constexpr uint8_t CITY_ZONE_FLAG_TRAFFIC = 0x40;
constexpr uint8_t CITY_ZONE_FLAG_SIDEWALKS = 0x80;
// city_zone::show_flags, kept by the streamer's show and hide: bit 1 the
// zone's container has been loaded; bit 2 hidden by a variant switch; bit 3
// the plain zone's companion of a shown variant; bits 4-7 the hidden bits
// the caller gave.
constexpr uint8_t CITY_ZONE_SHOW_LOADED = 0x02;
constexpr uint8_t CITY_ZONE_SHOW_SWITCHED = 0x04;
constexpr uint8_t CITY_ZONE_SHOW_PLAIN_COMPANION = 0x08;
// city_zone::kinds, from the zone headers' and the container's type; a zone
// with neither is of the normal kind.
constexpr uint8_t CITY_ZONE_KIND_SECONDARY = 0x01;
constexpr uint8_t CITY_ZONE_KIND_SPECIAL = 0x02;

struct zone_collision;
struct zone_link;
struct zone_mesh_entry;
struct stream2_container;
struct c_object;
struct zone_distance_entry;
struct zone_water_volume;

/// The record of a loaded zone. What the zone queries read; the zone file
/// load adds the rest.
struct city_zone {
    char name[CITY_ZONE_NAME_SIZE];
    world_cell_id zone_id;
    uint8_t container_type;     // type of the stream container that held the zone file
    uint8_t flags;              // CITY_ZONE_FLAG_*
    zone_collision* collision;  // the zone's physics record; null until zone files load
    uint8_t kinds;              // CITY_ZONE_KIND_*
    uint32_t water_count;       // water volumes the zone owns
    uint8_t show_flags;         // CITY_ZONE_SHOW_*
    const void* heightmap;      // the vehicle AI's height map of the zone; null without one
    // What the zone file load fills.
    c_object* objects_a;
    uint32_t objects_a_count;
    c_object* objects_b;
    uint32_t objects_b_count;
    void* cell_grid_a;
    void* cell_grid_b;
    c_object** object_list;  // every object the zone's show and hide touch
    uint32_t object_list_count;
    int32_t visible_gate;  // negative keeps the zone hidden; 0 once loaded
    void* undergrowth;
    void* lod_set;
    float lod_alpha;
    uint32_t far_flag;
    vector3 box_min;
    vector3 box_max;
    const uint32_t* water_offsets;  // water_count offsets from water_base
    const uint8_t* water_base;
    zone_distance_entry* distance_entries;
    uint32_t distance_count;
    uint8_t visibility;
    int16_t spare_id;
    // What the zone file load took from its files and handed on, released
    // by the unload (and by a failed load) in reverse order.
    uint32_t held;  // CITY_ZONE_HELD_*
    stream2_container* container;
    uint64_t object_capacity;  // of object_list: the "Buffer" size / 8
    zone_mesh_entry* mesh_entries;
    uint16_t* collision_ids;  // one per batch; 0xFFFF none
    uint64_t collision_count;
    uint16_t editor_physics;  // 0xFFFF none
    int32_t parking_body;     // the parking body's handle; -1 none
    const void* parking_end;  // the address after the parking data
    void* mover_constraints[3];
    zone_link* links;
    uint32_t link_count;
    const void* world_blob;  // the "Objects" blob
    void* fast_object_tree;
    void* slow_object_tree;
    void* light_clip_meshes;
    void* rain_killer_meshes;
    uint32_t wave_killer_count;
    const void* wave_killers;
    uint32_t water_surface_count;
    const void* water_surfaces;
};

// city_zone::held: the hand-offs a zone holds.
constexpr uint32_t CITY_ZONE_HELD_REGISTERED = 1u << 0;
constexpr uint32_t CITY_ZONE_HELD_LIGHT_CLIP = 1u << 1;
constexpr uint32_t CITY_ZONE_HELD_RAIN_KILLER = 1u << 2;
constexpr uint32_t CITY_ZONE_HELD_NAVMESH = 1u << 3;
constexpr uint32_t CITY_ZONE_HELD_HEIGHTMAP = 1u << 4;
constexpr uint32_t CITY_ZONE_HELD_CONSTRAINT_TEMPLATES = 1u << 5;
constexpr uint32_t CITY_ZONE_HELD_CONSTRAINT_INSTANCES = 1u << 6;
constexpr uint32_t CITY_ZONE_HELD_TRAFFIC = 1u << 7;
constexpr uint32_t CITY_ZONE_HELD_SIDEWALKS = 1u << 8;
constexpr uint32_t CITY_ZONE_HELD_SIGNALS = 1u << 9;
constexpr uint32_t CITY_ZONE_HELD_OBJECTS = 1u << 10;
constexpr uint32_t CITY_ZONE_HELD_AUDIO = 1u << 11;
constexpr uint32_t CITY_ZONE_HELD_LISTED = 1u << 12;
constexpr uint32_t CITY_ZONE_HELD_UNDERGROWTH = 1u << 13;

// The initial values of a record: invalid id, no objects, grids or lists,
// visible gate -1, LOD alpha 1, an inverted box, flags 0, spare id -1.
city_zone* city_zone_init(city_zone* zone);
// The zone's water volume i (resolved from the section's offsets), or null.
const zone_water_volume* city_zone_water_volume(const city_zone* zone, uint32_t i);

// A cleared record from the pool (name empty, invalid id), or null when all
// 1,008 are in use.
city_zone* city_zone_create();
// Gives a record back (unregister it first); records not from the pool are
// ignored.
void city_zone_destroy(city_zone* zone);
// Records of the pool in use.
uint32_t city_zone_count();

// Enters the record by name (unless the name is there already or the table
// is full) and by id (unless the id is there already, and not for an id
// below 8,192 whose name holds "^"). A record with the invalid id is not
// registered.
void city_zone_register(city_zone* zone);
// Takes out the entries that name this record.
void city_zone_unregister(city_zone* zone);
// Enters the record in the table by id alone when its id is valid and not
// there yet; takes it out when the entry names this record.
void city_zone_register_id(city_zone* zone);
void city_zone_unregister_id(city_zone* zone);
city_zone* world_zone_find_by_id(world_cell_id id);
city_zone* world_zone_find_by_name(const char* name);
// Empties both tables (the records stay where they are).
void city_zone_tables_clear();
