#include "game/level/world_zones.h"

namespace {

const world_zone_table_entry* g_entries = nullptr;
uint32_t g_count = 0;

bool box_holds(const bbox& box, const vector3& p)
{
    return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
           p.z <= box.max.z;
}

}  // namespace

world_cell_id world_zone_from_point(vector3 point, bool)
{
    if (g_entries == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < g_count; ++i) {
        if (box_holds(g_entries[i].box, point)) {
            return g_entries[i].zone_id;
        }
    }
    return WORLD_ZONE_INVALID;
}

bool world_zone_is_loaded(world_cell_id zone_id)
{
    for (uint32_t i = 0; i < g_count; ++i) {
        if (g_entries[i].zone_id == zone_id) {
            return g_entries[i].loaded;
        }
    }
    return zone_id_is_global(zone_id);
}

void world_bounds_get(bbox* out)
{
    *out = bbox{{-3000.0f, 0.0f, -3000.0f}, {3000.0f, 0.0f, 2700.0f}};
}

void world_zones_set_table(const world_zone_table_entry* entries, uint32_t count)
{
    g_entries = count != 0 ? entries : nullptr;
    g_count = entries != nullptr ? count : 0;
}
