#include "game/level/zone_parking_spots.h"

namespace {

struct zone_entry {
    uint16_t zone_id = 0xFFFF;
    world_zone_parking_spot_list list;
};

zone_entry g_zones[WORLD_ZONE_PARKING_ZONES];

zone_entry* find(uint16_t zone_id)
{
    for (zone_entry& entry : g_zones) {
        if (entry.list.count != 0 && entry.zone_id == zone_id) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

const world_zone_parking_spot_list* world_zone_parking_spots(uint16_t zone_id)
{
    const zone_entry* const entry = find(zone_id);
    return entry != nullptr ? &entry->list : nullptr;
}

bool world_zone_parking_spots_set(uint16_t zone_id, const object_handle* handles, uint32_t count)
{
    zone_entry* entry = find(zone_id);
    if (count == 0 || handles == nullptr) {
        if (entry != nullptr) {
            *entry = zone_entry{};
        }
        return true;
    }
    for (zone_entry& free_entry : g_zones) {
        if (entry != nullptr) {
            break;
        }
        if (free_entry.list.count == 0) {
            entry = &free_entry;
        }
    }
    if (entry == nullptr) {
        return false;
    }
    entry->zone_id = zone_id;
    entry->list = world_zone_parking_spot_list{handles, count};
    return true;
}

void world_zone_parking_spots_clear()
{
    for (zone_entry& entry : g_zones) {
        entry = zone_entry{};
    }
}
