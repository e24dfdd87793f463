// Object type ids and their factory records. Every class of world object has
// a one-byte type id and one record in object_type_table, registered by a
// static initialiser before the world exists: its parent type, its is-a set
// (filled by the world's set-up), its class name and the checksum of that
// name. Concrete classes have a factory over a fixed pool (the game's
// concrete_instantiator); abstract ones use this base record, which creates
// nothing. The world creates and destroys objects only through these.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"

class v_allocator;

// Entries of object_type_table: type ids 0 to 254 can be registered; the
// game uses 0 to 62. OBJECT_TYPE_NONE (255) never indexes it.
constexpr uint32_t OBJECT_TYPE_TABLE_SIZE = 256;

/// 256 bits, bit n set when a type is, or derives from, type n.
struct object_type_set {
    uint32_t words[8];

    bool has(uint32_t type_id) const { return type_id < 256 && ((words[type_id >> 5] >> (type_id & 31)) & 1u) != 0; }
    void set(uint32_t type_id) { words[type_id >> 5] |= 1u << (type_id & 31); }
    void clear()
    {
        for (uint32_t& w : words) {
            w = 0;
        }
    }
};

/// The factory record of a type. Operations in slot order, with the base
/// forms of an abstract type.
class object_instantiator {
public:
    // The checksum of the class name is computed here; the is-a set starts
    // empty. Records are placed in the table by object_type_register.
    object_instantiator(uint8_t type_id, uint8_t parent_type_id, const char* class_name);
    object_instantiator(const object_instantiator&) = delete;
    object_instantiator& operator=(const object_instantiator&) = delete;

    // A new object of the type from its pool, with its type id set; null.
    virtual ebn_object* create() { return nullptr; }
    // Destroys an object of this type from this pool and frees its slot;
    // anything else is ignored.
    virtual void release(ebn_object*) {}
    virtual int32_t capacity() const { return 0; }
    // The world refuses a type whose free count is not above 0, which also
    // refuses abstract types.
    virtual int32_t free_count() const { return 0; }
    // Bytes the pool takes: capacity x object size + 4 x capacity + 20.
    virtual int32_t memory_size() const { return 0; }
    virtual bool is_abstract() const { return true; }
    // Takes the pool's storage from the allocator.
    virtual void allocate_pool(v_allocator*) {}
    virtual void reserved() {}
    // destroy: a concrete factory tears its pool down first.
    virtual ~object_instantiator() = default;

    uint8_t type_id;
    uint8_t parent_type_id;  // OBJECT_TYPE_NONE for the root
    object_type_set is_a;
    const char* class_name;
    uint32_t class_checksum;  // checksum_str of the class name: case-sensitive
};

// The process-wide type table, indexed by type id; null where no type is
// registered.
extern object_instantiator* object_type_table[OBJECT_TYPE_TABLE_SIZE];

// Stores the record at its type id (ids 255 and above are refused), with an
// empty is-a set. Returns whether it was stored.
bool object_type_register(object_instantiator* record);

// Whether type a is, or derives from, type b in the current table (as set
// up by the world): false when either is OBJECT_TYPE_NONE or unregistered.
inline bool type_is_type(uint32_t a, uint32_t b)
{
    if (a >= OBJECT_TYPE_NONE || b >= OBJECT_TYPE_NONE) {
        return false;
    }
    const object_instantiator* const record = object_type_table[a];
    return record != nullptr && record->is_a.has(b);
}

// Whether the object's class is, or derives from, the type: false for null
// and for an object without type. Looks at neither flags nor handle.
inline bool object_is_type(const ebn_object* object, uint32_t type_id)
{
    return object != nullptr && type_is_type(object->type_id, type_id);
}
