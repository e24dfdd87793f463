// Object handles: every subsystem refers to a game object by its 64-bit
// handle and resolves it through the world's object table when it needs the
// object, checking in the same step that it is live and of the expected
// class (object_from_handle, the typed rule). The handle, the table and the
// type tests are the engine world's (lib/gamelib/world/); this header adds
// the game's type ids and the out-of-line lookups.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"
#include "lib/gamelib/world/object_instantiator.h"
#include "lib/gamelib/world/object_table.h"

// The game's object type ids (the factory table's order: every parent has a
// lower id than its children).
enum object_type_id : uint8_t {
    OBJECT_TYPE_ANY = 0,  // ebn_object: every live object
    OBJECT_TYPE_BASE_OBJECT = 1,
    OBJECT_TYPE_RESOURCE_OBJECT = 2,
    OBJECT_TYPE_PHYSICAL_OBJECT = 3,
    OBJECT_TYPE_COVER_NODE = 4,
    OBJECT_TYPE_GENERAL_MOVER = 5,
    OBJECT_TYPE_PROJECTILE = 6,
    OBJECT_TYPE_VEHICLE = 7,
    OBJECT_TYPE_EFFECT_OBJECT = 8,
    OBJECT_TYPE_TRIGGER_VOLUME = 9,
    OBJECT_TYPE_OBJECT_DEBRIS = 10,
    OBJECT_TYPE_BRASS = 11,
    OBJECT_TYPE_CLIMBABLE_SPLINE = 13,
    OBJECT_TYPE_PARKING_SPOT = 18,
    OBJECT_TYPE_OBJECT_RIG = 26,
    OBJECT_TYPE_DOOR = 27,
    OBJECT_TYPE_ITEM = 30,
    OBJECT_TYPE_WEAPON = 31,
    OBJECT_TYPE_HUMAN = 32,
    OBJECT_TYPE_PLAYER = 33,
    OBJECT_TYPE_NPC = 34,
    OBJECT_TYPE_SCRIPT_PEERED = 35,
    OBJECT_TYPE_NAVPOINT = 41,
    OBJECT_TYPE_ROADBLOCK = 44,
    OBJECT_TYPE_LEVEL_LIGHT = 46,
    OBJECT_TYPE_OBJECT_TREE = 58,
};

// The number of type ids in use: 0 to 62.
constexpr uint32_t OBJECT_TYPE_COUNT = 63;

class vehicle;
class climbable_spline;
class physical_object;

// The physical object with that handle under the typed rule, or null.
physical_object* physical_object_from_handle(object_handle handle, bool allow_pending);
// The vehicle with that handle under the typed rule, or null.
vehicle* vehicle_from_handle(object_handle handle, bool allow_pending);
// The climbable spline with that handle under the typed rule, or null; the
// live form refuses pending splines.
climbable_spline* climbable_spline_from_handle(object_handle handle, bool allow_pending);
climbable_spline* climbable_spline_from_handle_live(object_handle handle);
