#include "game/level/level_settings.h"

#include <cstring>

namespace {

level_settings g_level_settings{};
char g_world_name[64] = {};

}  // namespace

level_settings* level_settings_get()
{
    return &g_level_settings;
}

const char* world_loaded_name()
{
    return g_world_name;
}

void world_loaded_name_set(const char* name)
{
    std::memset(g_world_name, 0, sizeof(g_world_name));
    if (name != nullptr) {
        std::strncpy(g_world_name, name, sizeof(g_world_name) - 1);
    }
}

hood* hood_find_by_position(const vector3& /*position*/, hood* /*hint*/)
{
    return nullptr;
}
