// The level registry: the level's start point, where the player stands when
// the level begins and respawns when nothing nearer offers itself. It holds
// one record at most: the first navpoint with the player-start flag enters
// it when it loads, and the level start places a default one when none did.
// The level end empties it.
//
// Touched by one thread at a time: the city-load thread while a level
// starts (the main thread waits for the load), the main thread otherwise.
#pragma once

#include <cstdint>

#include "game/objects/object_handle.h"
#include "lib/jolib/util/math/math_types.h"

inline constexpr uint32_t LEVEL_REGISTRY_NAME_SIZE = 64;

struct level_registry_record {
    char name[LEVEL_REGISTRY_NAME_SIZE];  // the start point's object name, cut to fit
    object_handle handle;
    vector3 position;
    matrix33 orientation;
};

// Enters the record: false, nothing changed, when one is held already.
bool level_registry_add(const level_registry_record& record);
// The record whose name matches `name` without regard to case, else the
// first record (also for a null name); null when the registry is empty.
const level_registry_record* level_registry_find(const char* name);
uint32_t level_registry_count();
// Empties the registry (level end).
void level_registry_clear();
