#include "game/level/loaded_zones.h"

#include <algorithm>
#include <cmath>

#include "game/level/world_zones.h"

namespace {

loaded_zone_lists g_lists;

constexpr float k_clamp_x = 2870.0f;
constexpr float k_clamp_z_low = -2870.0f;
constexpr float k_clamp_z_high = 2570.0f;
constexpr float k_inside_x = 2880.0f;
constexpr float k_inside_z_low = -2880.0f;
constexpr float k_inside_z_high = 2580.0f;
constexpr int k_clamp_steps = 20;
constexpr float k_clamp_step = 10.0f;
constexpr float k_world_half = 3000.0f;
constexpr float k_world_z_high = 2700.0f;

}  // namespace

loaded_zone_lists* loaded_zones()
{
    return &g_lists;
}

void loaded_zone_lists_reset()
{
    g_lists.world_loaded = false;
    g_lists.world_tearing_down = false;
    g_lists.all_count = 0;
    g_lists.streamed_count = 0;
    g_lists.normal_count = 0;
    g_lists.secondary_count = 0;
    g_lists.water_count = 0;
    g_lists.always_loaded_count = 0;
    g_lists.special = nullptr;
}

void zone_list_append(city_zone** list, int32_t* count, city_zone* zone, int32_t capacity)
{
    if (*count >= 0 && *count < capacity) {
        list[(*count)++] = zone;
    }
}

void zone_list_remove(city_zone** list, int32_t* count, city_zone* zone, int32_t index, int32_t capacity)
{
    if (index == -1) {
        const int32_t searched = std::min(*count, capacity);
        for (int32_t i = 0; i < searched && index == -1; ++i) {
            if (list[i] == zone) {
                index = i;
            }
        }
    }
    if (index < 0 || index >= *count || index >= capacity) {
        return;
    }
    std::copy(list + index + 1, list + *count, list + index);
    --*count;
    list[*count] = nullptr;
}

void loaded_zones_enter(city_zone* zone)
{
    loaded_zone_lists& l = g_lists;
    zone_list_append(l.all, &l.all_count, zone, LOADED_ZONES_ALL_CAPACITY);
    if ((zone->flags & CITY_ZONE_FLAG_ALWAYS_LOADED) != 0) {
        ++l.always_loaded_count;
    } else {
        if ((zone->kinds & CITY_ZONE_KIND_SECONDARY) != 0) {
            zone_list_append(l.secondary, &l.secondary_count, zone, LOADED_ZONES_SECONDARY_CAPACITY);
        } else if ((zone->kinds & CITY_ZONE_KIND_SPECIAL) != 0) {
            l.special = zone;
        } else {
            zone_list_append(l.normal, &l.normal_count, zone, LOADED_ZONES_NORMAL_CAPACITY);
            zone_list_append(l.secondary, &l.secondary_count, zone, LOADED_ZONES_SECONDARY_CAPACITY);
        }
        zone_list_append(l.streamed, &l.streamed_count, zone, LOADED_ZONES_STREAMED_CAPACITY);
    }
    if (zone->water_count > 0) {
        zone_list_append(l.water, &l.water_count, zone, LOADED_ZONES_WATER_CAPACITY);
    }
}

void loaded_zones_leave(city_zone* zone)
{
    loaded_zone_lists& l = g_lists;
    zone_list_remove(l.all, &l.all_count, zone, -1, LOADED_ZONES_ALL_CAPACITY);
    if ((zone->flags & CITY_ZONE_FLAG_ALWAYS_LOADED) != 0) {
        l.always_loaded_count = std::max(l.always_loaded_count - 1, 0);
    } else {
        zone_list_remove(l.secondary, &l.secondary_count, zone, -1, LOADED_ZONES_SECONDARY_CAPACITY);
        zone_list_remove(l.normal, &l.normal_count, zone, -1, LOADED_ZONES_NORMAL_CAPACITY);
        if (l.special == zone) {
            l.special = nullptr;
        }
        zone_list_remove(l.streamed, &l.streamed_count, zone, -1, LOADED_ZONES_STREAMED_CAPACITY);
    }
    zone_list_remove(l.water, &l.water_count, zone, -1, LOADED_ZONES_WATER_CAPACITY);
}

bool world_zones_tearing_down()
{
    return g_lists.world_tearing_down;
}

bool world_point_in_trigger_zone(const vector3& point)
{
    return world_zone_is_trigger_zone(world_zone_from_point(point));
}

vector3 world_point_clamp(const vector3& p)
{
    return vector3{std::clamp(p.x, -k_clamp_x, k_clamp_x), p.y, std::clamp(p.z, k_clamp_z_low, k_clamp_z_high)};
}

vector3 world_point_clamp_along(const vector3& position, const vector3& direction)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    vector3 step{k_clamp_step, 0.0f, 0.0f};
    if (std::isfinite(length) && length >= 1e-7f) {
        step = vector3{direction.x / length * k_clamp_step, direction.y / length * k_clamp_step,
                       direction.z / length * k_clamp_step};
    }
    vector3 p = position;
    for (int i = 0; i < k_clamp_steps; ++i) {
        p = vector3{p.x + step.x, p.y + step.y, p.z + step.z};
        if (-k_inside_x < p.x && p.x < k_inside_x && k_inside_z_low < p.z && p.z < k_inside_z_high) {
            return p;
        }
    }
    return world_point_clamp(position);
}

bool world_point_inside(const vector3& p, bool wide_margin)
{
    const float margin = wide_margin ? 120.0f : 100.0f;
    return margin - k_world_half < p.x && p.x < k_world_half - margin && margin - k_world_half < p.z &&
           p.z < k_world_z_high - margin;
}

void world_bounds_get(vector4* min, vector4* max)
{
    *min = vector4{-k_world_half, 0.0f, -k_world_half, -k_world_half};
    *max = vector4{k_world_half, 0.0f, k_world_z_high, k_world_z_high};
}
