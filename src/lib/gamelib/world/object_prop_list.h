// Object property lists: the small tagged buffer every object is created
// from (its name, its transform, class values), filled by level data,
// spawning and scripts and read by the object's load_props.
//
// Entries sit at 4-byte aligned offsets of the buffer: u16 type, u16 size,
// u32 key checksum, then size bytes of data; the next entry starts size + 8
// bytes later, raised to a multiple of 4 (world_blob_format.h). Keys compare
// by checksum only.
//
// A list built in the process owns its buffer, which comes from the one
// 64 KiB "prop block pool" that all lists in use at once share: lists are
// built, used for one creation and cleared. A list read from a world blob
// record points into the blob (owns_buffer 0) and never grows; the record
// was checked when it was read, so its entries tile its bytes exactly.
// Main thread only (or the loading thread while it holds the world); the
// pool has no lock.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"
#include "lib/gamelib/world/world_blob_format.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/math/math_types.h"

struct cfile_handle;

// Entry types.
constexpr uint16_t OBJECT_PROP_STRING = 0;     // zero-terminated text
constexpr uint16_t OBJECT_PROP_DATA = 1;       // raw bytes
constexpr uint16_t OBJECT_PROP_POSITION = 2;   // vector3 (12 bytes)
constexpr uint16_t OBJECT_PROP_TRANSFORM = 3;  // vector3 then quaternion x, y, z, w (28 bytes)

constexpr uint32_t OBJECT_PROP_ENTRY_HEADER = WORLD_ENTRY_HEADER_SIZE;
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
// Adds a text entry (type 0) holding the text and its terminating zero;
// null for a null text and when the add fails.
object_prop_entry* object_prop_list_add_string(object_prop_list* list, const object_prop_key& key, const char* text);
// Adds the name as a text entry under "ebn_object_name" and points the
// list's name at it; nothing when the add fails.
void object_prop_list_set_name(object_prop_list* list, const char* name);
// Adds a data entry (type 1) and copies the bytes into it; null for a size
// of 0 or below and when the add fails.
object_prop_entry* object_prop_list_add_data(object_prop_list* list, const object_prop_key& key, const void* bytes,
                                             int32_t size);
// The text of a string entry (type 0) up to its first zero, or null. The
// text form is the same call.
const char* object_prop_list_get_string(object_prop_list* list, const object_prop_key& key);
const char* object_prop_list_get_text(object_prop_list* list, const object_prop_key& key);
// Copies a string entry's text, cut to length - 1 characters and
// terminated; false (buffer untouched) when absent, not text or length 0.
// The read form is the same copy without a result.
bool object_prop_list_copy_string(object_prop_list* list, const object_prop_key& key, char* buffer, uint32_t length);
void object_prop_list_read_string(object_prop_list* list, const object_prop_key& key, char* buffer, uint32_t length);
// A data entry (type 1): its data pointer to `out` and its size; 0 (out
// untouched) for anything else.
uint32_t object_prop_list_get_data(object_prop_list* list, const object_prop_key& key, const void** out);
// Copies a data entry's bytes when they fit in `length`: the size copied,
// else 0.
uint32_t object_prop_list_copy_data(object_prop_list* list, const object_prop_key& key, void* buffer, uint32_t length);
// A position entry (identity orientation) or a position and quaternion
// entry (turned into a matrix): true; false for anything else, outputs
// unchanged.
bool object_prop_list_get_transform(object_prop_list* list, const object_prop_key& key, vector3* position,
                                    matrix33* orientation);

// ---- records of world blobs ----
// Points the list at the object record at the position of a memory file
// (world_blob_open) and moves the position past it (28 + entry bytes). The
// record is checked first: its header and entries lie inside the file; the
// entries, each 8 + size raised to 4 bytes, tile the entry bytes exactly and
// their number is the entry count; no entry is empty; a position entry has
// 12 bytes at least, a position and orientation entry 28; a text entry
// holds a zero; a name offset other than 0 is the data of a text entry.
// Entries of other types are kept and match no typed getter.
// False for a record that fails: the list is left empty, and the position
// moves past the record only when its length lies inside the file (a walk
// may go on with the next record); otherwise it stays where it was.
bool object_prop_list_read_record(object_prop_list* list, cfile_handle* file);
// The next good record of a blob's record region: false at the end of the
// file, or when a record's length does not fit in it; records that fail
// their check are skipped. After a record the position moves to the next
// multiple of 16.
bool object_prop_list_next_record(object_prop_list* list, cfile_handle* file);

// Bytes of the prop block pool in use (for tests and the memory report).
uint64_t object_prop_pool_used_bytes();
