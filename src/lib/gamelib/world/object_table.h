// The object table: handle -> object, held by the world. Open addressing
// over four slots per possible object (so it never fills), linear probing
// bounded by the longest displacement any insertion needed; removal leaves a
// plain empty slot, which lookups step over. The world's insertion and
// removal and every lookup below go through the one vhashtable, so the
// three can never disagree on where a handle lives.
//
// No lock: the table changes only in the world's creation and final
// destruction of objects, on the main thread.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"
#include "lib/gamelib/world/object_instantiator.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/hash/vhashtable.h"

// Slots per object the world can hold: the table never fills and its probe
// chains stay short.
constexpr uint32_t OBJECT_TABLE_SLOTS_PER_OBJECT = 4;

/// Home slot of a handle: hash_uint of the XOR of its two halves.
struct object_handle_vhashtable_functor {
    uint32_t start_slot(object_handle handle, uint32_t slot_count) const
    {
        const uint32_t folded = static_cast<uint32_t>(handle) ^ static_cast<uint32_t>(handle >> 32);
        return static_cast<uint32_t>(hash_uint(folded, static_cast<int>(slot_count)));
    }
    bool equal(ebn_object* const& stored, object_handle handle) const { return stored->handle == handle; }
};

using object_table = vhashtable<object_handle, ebn_object*, object_handle_vhashtable_functor>;

// The object stored under the handle, or null. Looks at neither flags nor
// type: callers apply the typed rule (object_from_handle).
inline ebn_object* object_handle_table_find(object_table* table, object_handle key,
                                            const object_handle_vhashtable_functor&)
{
    ebn_object** const slot = table->find(key);
    return slot != nullptr ? *slot : nullptr;
}

// The current world's table (set by world_set_current); null before one.
extern object_table* g_current_object_table;

// The same in the current world's table. Null before a world is current or
// set up, and for handle 0.
inline ebn_object* object_handle_table_find(object_handle key)
{
    if (key == OBJECT_HANDLE_NONE || g_current_object_table == nullptr) {
        return nullptr;
    }
    ebn_object** const slot = g_current_object_table->find(key);
    return slot != nullptr ? *slot : nullptr;
}

// The typed rule every user of a handle applies: the object under the handle
// when it is active (0x10 clear), typed, of a class that is or derives from
// `type_id`, and not pending destruction unless `allow_pending`. Type id 0
// asks for any live object.
inline ebn_object* object_from_handle(object_handle handle, uint32_t type_id, bool allow_pending = false)
{
    if (handle == OBJECT_HANDLE_NONE) {
        return nullptr;
    }
    ebn_object* const object = object_handle_table_find(handle);
    if (object == nullptr || (object->flags & OBJECT_FLAG_INACTIVE) != 0 || !object_is_type(object, type_id)) {
        return nullptr;
    }
    if (!allow_pending && (object->flags & OBJECT_FLAG_PENDING) != 0) {
        return nullptr;
    }
    return object;
}

// Whether the handle names a live object (active, typed, not pending) whose
// class is or derives from the type.
inline bool handle_is_type(object_handle handle, uint32_t type_id)
{
    return object_from_handle(handle, type_id, false) != nullptr;
}

// False only for a handle under which a live object (in the world, typed,
// not pending destruction) is found; true for handle 0 and everything else.
inline bool handle_is_dead(object_handle handle)
{
    return object_from_handle(handle, 0, false) == nullptr;
}
