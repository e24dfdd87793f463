// The navpoint: a named point with an orientation that zones and code place
// for others to use (a start point, a landing spot, a script bookmark). For
// now it reads its name, transform, type and nav flags; of the flag effects
// only the player start acts: the first navpoint with it enters the level
// registry. The other lists it feeds (landing points, shore points, points
// outside the world) and its extra info, audio marker and replication are
// not built yet. Main thread, or the loading thread while it holds the
// world.
#pragma once

#include <cstdint>

#include "game/objects/base_object.h"
#include "game/objects/listed_object.h"
#include "lib/gamelib/world/object_prop_list.h"

// Navpoint types ("navpoint_type" names them).
constexpr int32_t NAVPOINT_TYPE_GROUND = 0;
constexpr int32_t NAVPOINT_TYPE_FLOATING = 1;
constexpr int32_t NAVPOINT_TYPE_BOOKMARK = 2;
constexpr int32_t NAVPOINT_TYPE_NOT_GIVEN = 3;

// Nav flags ("navpoint_flags").
constexpr uint8_t NAVPOINT_FLAG_HELI_LANDING = 0x01;
constexpr uint8_t NAVPOINT_FLAG_SHORE = 0x02;
constexpr uint8_t NAVPOINT_FLAG_OUT_OF_WORLD = 0x04;
constexpr uint8_t NAVPOINT_FLAG_PLAYER_START = 0x08;
constexpr uint8_t NAVPOINT_FLAG_AUDIO_MARKER = 0x10;  // set by the load, never by data

inline constexpr object_prop_key navpoint_type_key{"navpoint_type"};
inline constexpr object_prop_key navpoint_flags_key{"navpoint_flags"};

class navpoint : public listed_object<base_object, OBJECT_TYPE_NAVPOINT> {
public:
    bool load_props(object_prop_list* list) override;

    uint8_t nav_flags = 0;
    int32_t navpoint_type = NAVPOINT_TYPE_NOT_GIVEN;
};

// Fills a fresh list for a navpoint that code creates: its name, its
// transform and "navpoint_type" as the type's name (nothing for a type
// outside 0-2).
void navpoint_props_init(object_prop_list* list, const char* name, int32_t type, const vector3& position,
                         const matrix33& orientation);
// "navpoint_flags": one byte.
void navpoint_props_set_flags(object_prop_list* list, uint8_t flags);
