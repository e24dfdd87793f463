// Object property lists: the small tagged buffer every object is created
// from (its name, its transform, class values), filled by level data,
// spawning and scripts and read by the object's load_props.
//
// Entries sit at 4-byte aligned offsets of the buffer: u16 type, u16 size,
// u32 key checksum, then size bytes of data; the next entry starts size + 8
// bytes later, raised to a multiple of 4. Keys compare by checksum only.
//
// A list built in the process owns its buffer, which comes from the one
// 64 KiB "prop block pool" that all lists in use at once share: lists are
// built, used for one creation and cleared. Main thread only (or the loading
// thread while it holds the world); the pool has no lock.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/math/math_types.h"

// Entry types.
constexpr uint16_t OBJECT_PROP_STRING = 0;     // zero-terminated text
constexpr uint16_t OBJECT_PROP_DATA = 1;       // raw bytes
constexpr uint16_t OBJECT_PROP_POSITION = 2;   // vector3 (12 bytes)
constexpr uint16_t OBJECT_PROP_TRANSFORM = 3;  // vector3 then quaternion x, y, z, w (28 bytes)

constexpr uint32_t OBJECT_PROP_ENTRY_HEADER = 8;
constexpr uint32_t OBJECT_PROP_LIST_MAX_BYTES = 65535;  // used and capacity are 16-bit
constexpr uint32_t OBJECT_PROP_POOL_BYTES = 65536;
constexpr uint32_t OBJECT_PROP_POOL_PAGE = 1024;

/// A key: its name and the case-insensitive checksum of the name.
struct object_prop_key {
    const char* name;
    uint32_t checksum;

    constexpr explicit object_prop_key(const char* key_name) : name(key_name), checksum(checksum_stri_value(key_name))
    {
    }
};

// The name key.
inline constexpr object_prop_key object_prop_name_key{"ebn_object_name"};

/// One entry; its data follows the header.
struct object_prop_entry {
    uint16_t type;
    uint16_t size;
    uint32_t key;

    uint8_t* data() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
};
static_assert(sizeof(object_prop_entry) == OBJECT_PROP_ENTRY_HEADER);

struct object_prop_list {
    object_handle handle;         // 0: the world generates one
    object_handle parent_handle;  // 0: no parent
    uint32_t class_checksum;      // checksum_stri of the class name: finds the type
    uint16_t entry_count;
    uint16_t owns_buffer;  // 1: the buffer is the list's, from the prop block pool
    uint16_t used;         // bytes of the buffer in use
    uint16_t capacity;     // bytes of the buffer
    char* name;            // data of the name entry, or null
    uint8_t* buffer;
    uint32_t cursor;  // byte offset at which the next find starts
};

// Bytes an entry of `size` data bytes takes.
constexpr uint32_t object_prop_entry_length(uint32_t size)
{
    return (size + OBJECT_PROP_ENTRY_HEADER + 3u) & ~3u;
}

// Zeroes every field.
void object_prop_list_init(object_prop_list* list);
// Gives an owned buffer back to the pool and empties the list; the parent
// handle keeps its value.
void object_prop_list_clear(object_prop_list* list);
// The entry with the key, or null. The search starts at the cursor and
// wraps; a match moves the cursor past it, so a list read in the order it
// was written finds each key at the first step.
object_prop_entry* object_prop_list_find(object_prop_list* list, const object_prop_key& key);
// Writes the entry found (or null) to `out`; true only when it has the type.
bool object_prop_list_find_typed(object_prop_entry** out, object_prop_list* list, const object_prop_key& key,
                                 uint16_t type);
// Adds an entry (data unwritten) at the end, or at the front; an existing
// entry of the key is returned when type and size match. Null, leaving the
// list unchanged, for a list over a buffer it does not own, an existing key
// of another type or size, a list that would pass 65,535 bytes and a full
// pool.
object_prop_entry* object_prop_list_add(object_prop_list* list, const object_prop_key& key, uint32_t size,
                                        uint16_t type, bool at_front);
// Adds the name as a text entry under "ebn_object_name" and points the
// list's name at it; nothing when the add fails.
void object_prop_list_set_name(object_prop_list* list, const char* name);
// The text of a string entry, or null.
const char* object_prop_list_get_string(object_prop_list* list, const object_prop_key& key);
// A position entry (identity orientation) or a position and quaternion
// entry (turned into a matrix): true; false for anything else, outputs
// unchanged.
bool object_prop_list_get_transform(object_prop_list* list, const object_prop_key& key, vector3* position,
                                    matrix33* orientation);

// Bytes of the prop block pool in use (for tests and the memory report).
uint64_t object_prop_pool_used_bytes();
