#include "game/level/level_settings.h"

#include <cstring>

namespace {

level_settings g_level_settings{};
char g_world_name[LEVEL_NAME_SIZE] = {};

// Copies at most size - 1 characters and always terminates.
void copy_name(char* out, const char* name, size_t size)
{
    const size_t length = strnlen(name, size - 1);
    std::memmove(out, name, length);  // the name may be the record's own
    std::memset(out + length, 0, size - length);
}

}  // namespace

level_settings* level_settings_get()
{
    return &g_level_settings;
}

level_settings* level_settings_clear(level_settings* settings)
{
    std::memset(settings, 0, sizeof(*settings));
    return settings;
}

void level_settings_set_world(level_settings* settings, const char* name)
{
    if (settings == nullptr || name == nullptr) {
        return;
    }
    copy_name(settings->world_name, name, LEVEL_NAME_SIZE);
    char stem[LEVEL_NAME_SIZE];
    copy_name(stem, settings->world_name, LEVEL_NAME_SIZE);
    // "levels/kmz.test" loses ".test"; in "a.b/c" the part after the dot is a
    // folder, not an extension.
    char* const dot = std::strrchr(stem, '.');
    if (dot != nullptr && std::strpbrk(dot, "/\\") == nullptr) {
        *dot = 0;
    }
    if (settings->script_name[0] == 0) {
        copy_name(settings->script_name, stem, LEVEL_NAME_SIZE);
    }
    if (settings->second_name[0] == 0) {
        copy_name(settings->second_name, stem, LEVEL_NAME_SIZE);
    }
}

void level_settings_set_save_game(level_settings* settings, const void* save_game)
{
    settings->save_game = save_game;
    settings->flags |= LEVEL_SETTINGS_FLAG_SAVE_GAME;
}

void level_settings_set_start_position(level_settings* settings, const vector3& position)
{
    settings->start_position = position;
    settings->flags |= LEVEL_SETTINGS_FLAG_START_POSITION;
}

void level_settings_publish(const level_settings* settings)
{
    if (settings != nullptr && settings != &g_level_settings) {
        g_level_settings = *settings;
    }
}

const char* world_loaded_name()
{
    return g_world_name;
}

void world_loaded_name_set(const char* name)
{
    copy_name(g_world_name, name != nullptr ? name : "", LEVEL_NAME_SIZE);
}

hood* hood_find_by_position(const vector3& /*position*/, hood* /*hint*/)
{
    return nullptr;
}
