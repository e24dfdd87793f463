#include "game/level/world_layout.h"

namespace {

world_grid_settings g_grid;
const char* g_zone_names[WORLD_ZONE_NAME_LIST_MAX];
uint32_t g_zone_name_count = 0;

}  // namespace

const world_grid_settings& world_grid()
{
    return g_grid;
}

void world_grid_set(const world_grid_settings& settings)
{
    g_grid = settings;
    g_grid.half_width = settings.zone_width / 2.0f;
    g_grid.half_depth = settings.zone_height / 2.0f;
    g_grid.brick_width = g_grid.half_width - 0.5f + settings.zone_width;
    g_grid.brick_depth = 2.0f * settings.zone_height - 0.5f;
    g_grid.brick_height = 2.0f * settings.max_city_y;
}

void world_grid_reset()
{
    world_grid_set(world_grid_settings{});
}

bool world_zone_names_add(const char* name)
{
    if (name == nullptr || g_zone_name_count >= WORLD_ZONE_NAME_LIST_MAX) {
        return false;
    }
    g_zone_names[g_zone_name_count++] = name;
    return true;
}

void world_zone_names_clear()
{
    g_zone_name_count = 0;
}

uint32_t world_zone_name_count()
{
    return g_zone_name_count;
}

const char* world_zone_name_at(uint32_t index)
{
    return index < g_zone_name_count ? g_zone_names[index] : nullptr;
}
