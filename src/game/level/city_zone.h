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
constexpr uint8_t CITY_ZONE_FLAG_ALWAYS_LOADED = 0x01;  // no cell streaming: every object shows with it
constexpr uint8_t CITY_ZONE_FLAG_HIDDEN = 0x20;
// city_zone::kinds, from the zone headers' and the container's type; a zone
// with neither is of the normal kind.
constexpr uint8_t CITY_ZONE_KIND_SECONDARY = 0x01;
constexpr uint8_t CITY_ZONE_KIND_SPECIAL = 0x02;

struct zone_collision;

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
};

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
city_zone* world_zone_find_by_id(world_cell_id id);
city_zone* world_zone_find_by_name(const char* name);
// Empties both tables (the records stay where they are).
void city_zone_tables_clear();
