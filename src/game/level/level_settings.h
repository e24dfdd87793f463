// The level being loaded as the level sequences ask it: its settings record,
// the loaded world's name and the hood lookup. For now no world load fills
// them: the settings read zeroed, the name is what was last set (empty at
// start) and no hood is found. Written by the world load before the level
// start runs; read on the thread that runs it.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

class hood;

inline constexpr uint32_t LEVEL_SCRIPT_NAME_SIZE = 65;  // 64 characters and the zero

// Bits of level_settings::flags.
constexpr uint32_t LEVEL_SETTINGS_FLAG_NEW_GAME = 0x01;
constexpr uint32_t LEVEL_SETTINGS_FLAG_RESTORE = 0x04;  // the level is restored from a saved game

struct level_settings {
    uint32_t flags;
    char script_names[3][LEVEL_SCRIPT_NAME_SIZE];
    const void* saved_game;  // the saved game's sections, with LEVEL_SETTINGS_FLAG_RESTORE
};

// The loaded level's settings (for now a zeroed record unless one was set).
level_settings* level_settings_get();
// The name of the world being loaded or played ("" before any).
const char* world_loaded_name();
// Sets it, cut to 63 characters; null empties it.
void world_loaded_name_set(const char* name);
// The hood whose volume holds the point, trying the hint first (for now
// none).
hood* hood_find_by_position(const vector3& position, hood* hint);
