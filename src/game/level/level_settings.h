// What the next world load is to load: one process-wide request record that
// the front end, the save-game loader, the co-op join and clip playback fill
// before they switch to the city-load state; the name of the world being
// loaded or played; and the hood lookup of the level start.
//
// Callers build a request in a local record (level_settings_clear, _set_world,
// the save game and flag bit 0 as needed) and publish it. The record is
// written on the main thread before the city-load thread starts and read by
// that thread without a lock.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

class hood;

inline constexpr uint32_t LEVEL_NAME_SIZE = 65;  // 64 characters and the zero

// Bits of level_settings::flags.
constexpr uint8_t LEVEL_SETTINGS_FLAG_RESUME = 0x01;          // resume rather than start a new game
constexpr uint8_t LEVEL_SETTINGS_FLAG_START_POSITION = 0x02;  // start_position is given
constexpr uint8_t LEVEL_SETTINGS_FLAG_SAVE_GAME = 0x04;       // save_game is given

struct level_settings {
    char world_name[LEVEL_NAME_SIZE];  // also the stem of <world>.wlayoutx and the mission tables
    char second_name[LEVEL_NAME_SIZE];
    char script_name[LEVEL_NAME_SIZE];  // the level script <name>.lua
    vector3 start_position;
    const void* save_game;  // the save-game record to resume from
    uint8_t flags;          // LEVEL_SETTINGS_FLAG_*
};

// The process-wide request (zero-filled at start-up).
level_settings* level_settings_get();
// Zero-fills the record and returns it.
level_settings* level_settings_clear(level_settings* settings);
// Copies at most 64 characters of the name into the world name; then the
// name less its extension (the part after the last '.', unless that part
// holds a '/' or '\') into the script name and the second name, each only
// where it is still empty. A null name changes nothing.
void level_settings_set_world(level_settings* settings, const char* name);
void level_settings_set_save_game(level_settings* settings, const void* save_game);
void level_settings_set_start_position(level_settings* settings, const vector3& position);
// Copies the whole record over the process-wide one.
void level_settings_publish(const level_settings* settings);

// The name of the world being loaded or played: copied from the request at
// the start of each load ("" before any).
const char* world_loaded_name();
// Sets it, cut to 64 characters; null empties it.
void world_loaded_name_set(const char* name);
// The hood whose volume holds the point, trying the hint first (for now
// none).
hood* hood_find_by_position(const vector3& position, hood* hint);
