#include "game/level/city_zone.h"

#include <cstring>

#include "lib/jolib/util/hash/hash_table.h"
#include "lib/jolib/util/threads/rwlock.h"

namespace {

// Both tables: 1,008 buckets with 16-bit chains. The name table keeps its
// own copy of each name.
using id_table = data_hash_table<uint32_t, city_zone*, uint_hash, CITY_ZONE_CAPACITY, uint16_t>;
using name_table = str_data_hash_table<city_zone*, CITY_ZONE_CAPACITY, CITY_ZONE_NAME_SIZE, uint16_t>;

struct zone_pool {
    zone_pool()
    {
        // Popped from the end: record 0 is taken first.
        for (uint32_t i = 0; i < CITY_ZONE_CAPACITY; ++i) {
            free_links[i] = static_cast<uint16_t>(CITY_ZONE_CAPACITY - 1 - i);
        }
        free_count = CITY_ZONE_CAPACITY;
    }

    city_zone records[CITY_ZONE_CAPACITY] = {};
    uint16_t free_links[CITY_ZONE_CAPACITY];
    uint32_t free_count = 0;
    rwlock_mt lock;
};

zone_pool& pool()
{
    static zone_pool p;
    return p;
}

id_table& by_id()
{
    static id_table table;
    return table;
}

name_table& by_name()
{
    static name_table table;
    return table;
}

}  // namespace

city_zone* city_zone_create()
{
    zone_pool& p = pool();
    p.lock.lock_write();
    city_zone* zone = nullptr;
    if (p.free_count != 0) {
        zone = &p.records[p.free_links[--p.free_count]];
    }
    p.lock.unlock_write();
    return city_zone_init(zone);
}

city_zone* city_zone_init(city_zone* zone)
{
    if (zone == nullptr) {
        return nullptr;
    }
    *zone = city_zone{};
    zone->zone_id = WORLD_ZONE_INVALID;
    zone->visible_gate = -1;
    zone->lod_alpha = 1.0f;
    constexpr float k_max = 3.4028235e38f;
    zone->box_min = vector3{k_max, k_max, k_max};
    zone->box_max = vector3{-k_max, -k_max, -k_max};
    zone->spare_id = -1;
    zone->editor_physics = 0xFFFF;
    zone->parking_body = -1;
    return zone;
}

const zone_water_volume* city_zone_water_volume(const city_zone* zone, uint32_t i)
{
    if (zone == nullptr || i >= zone->water_count || zone->water_offsets == nullptr || zone->water_base == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const zone_water_volume*>(zone->water_base + zone->water_offsets[i]);
}

void city_zone_destroy(city_zone* zone)
{
    zone_pool& p = pool();
    if (zone < p.records || zone >= p.records + CITY_ZONE_CAPACITY) {
        return;
    }
    p.lock.lock_write();
    p.free_links[p.free_count++] = static_cast<uint16_t>(zone - p.records);
    p.lock.unlock_write();
}

uint32_t city_zone_count()
{
    return CITY_ZONE_CAPACITY - pool().free_count;
}

void city_zone_register(city_zone* zone)
{
    if (zone == nullptr || zone->zone_id == WORLD_ZONE_INVALID) {
        return;
    }
    // A full table drops the entry: the zone then cannot be found by name.
    by_name().add_with_data(zone->name, zone);
    // Variants of always-loaded zones ("0101^night~al") share their id with
    // the plain zone, which keeps the id entry.
    if (zone_id_is_global(zone->zone_id) && std::strchr(zone->name, '^') != nullptr) {
        return;
    }
    by_id().add_with_data(zone->zone_id, zone);
}

void city_zone_unregister(city_zone* zone)
{
    if (zone == nullptr) {
        return;
    }
    if (city_zone* const* const named = by_name().find_data(zone->name); named != nullptr && *named == zone) {
        by_name().remove(zone->name);
    }
    city_zone_unregister_id(zone);
}

void city_zone_register_id(city_zone* zone)
{
    if (zone != nullptr && zone->zone_id != WORLD_ZONE_INVALID && by_id().find_data(zone->zone_id) == nullptr) {
        by_id().add_with_data(zone->zone_id, zone);
    }
}

void city_zone_unregister_id(city_zone* zone)
{
    if (city_zone* const* const held = zone != nullptr ? by_id().find_data(zone->zone_id) : nullptr;
        held != nullptr && *held == zone) {
        by_id().remove(zone->zone_id);
    }
}

city_zone* world_zone_find_by_id(world_cell_id id)
{
    city_zone* const* const zone = by_id().find_data(id);
    return zone != nullptr ? *zone : nullptr;
}

city_zone* world_zone_find_by_name(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    city_zone* const* const zone = by_name().find_data(name);
    return zone != nullptr ? *zone : nullptr;
}

void city_zone_tables_clear()
{
    by_id().clear();
    by_name().clear();
}
