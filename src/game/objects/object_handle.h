// Object handles: every subsystem refers to a game object by its 64-bit
// handle and resolves it through the world's object table when it needs the
// object, checking in the same step that it is live and of the expected
// class. For now the world holds no objects: every lookup answers "no
// object".
#pragma once

#include <cstdint>

using object_handle = uint64_t;

// 0 names no object.
constexpr object_handle OBJECT_HANDLE_NONE = 0;

// Objects placed by level data carry a non-zero value in bits 32 to 47 and
// have the same handle on every machine.
constexpr bool object_handle_is_level_placed(object_handle handle)
{
    return ((handle >> 32) & 0xFFFFu) != 0;
}

// Object type ids tested across the game (the is-a sets of the classes).
enum object_type_id : uint32_t {
    OBJECT_TYPE_ANY = 0,
    OBJECT_TYPE_BASE_OBJECT = 1,
    OBJECT_TYPE_PHYSICAL_OBJECT = 3,
    OBJECT_TYPE_GENERAL_MOVER = 5,
    OBJECT_TYPE_PROJECTILE = 6,
    OBJECT_TYPE_VEHICLE = 7,
    OBJECT_TYPE_TRIGGER_VOLUME = 9,
    OBJECT_TYPE_OBJECT_RIG = 26,
    OBJECT_TYPE_DOOR = 27,
    OBJECT_TYPE_HUMAN = 32,
    OBJECT_TYPE_PLAYER = 33,
    OBJECT_TYPE_NPC = 34,
    OBJECT_TYPE_SCRIPT_PEERED = 35,
    OBJECT_TYPE_ROADBLOCK = 44,
};

// The root of the object classes; opaque until the object model is built.
struct ebn_object;

// The object stored under the handle in the world's object table, or null.
// Looks at neither flags nor type: callers apply object_is_type. For now the
// table is empty and the answer is always null.
ebn_object* object_handle_table_find(object_handle handle);

// True when the object is live (not null, not being destroyed, not pending,
// typed) and its class has `type_id` among its is-a bits; false for null.
// For now there are no objects, so this is false.
bool object_is_type(const ebn_object* object, uint32_t type_id);
