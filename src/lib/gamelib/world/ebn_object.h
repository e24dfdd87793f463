// The root of every object the world holds: its handle, its parent and
// child links, its name, the world's bookkeeping and its type id. The game's
// classes derive from it (base_object and the rest, in src/game/objects/);
// the world creates, adds, finds and destroys them only through this class
// and the factory records of object_instantiator.h.
//
// Handles: a 64-bit value, 0 for none. Objects placed by level data carry a
// non-zero value in bits 32 to 47 (the same handle on every machine);
// run-time handles come from one process-wide counter starting at 1 and
// keep those bits at 0.
//
// Main thread only (or the loading thread while it holds the world).
#pragma once

#include <cstdint>

using object_handle = uint64_t;

// 0 names no object.
constexpr object_handle OBJECT_HANDLE_NONE = 0;

// Objects placed by level data carry a non-zero value in bits 32 to 47.
constexpr bool object_handle_is_level_placed(object_handle handle)
{
    return ((handle >> 32) & 0xFFFFu) != 0;
}

// Type id of no type: an object between construction and its factory
// setting the id, and again after destruction.
constexpr uint8_t OBJECT_TYPE_NONE = 255;
constexpr uint16_t OBJECT_LIST_INDEX_NONE = 0xFFFF;

// ebn_object::flags.
constexpr uint8_t OBJECT_FLAG_DESTROY_OPTION = 0x01;     // option given with the destroy request
constexpr uint8_t OBJECT_FLAG_DESTROY_REQUESTED = 0x02;  // set before destroy_requested runs
constexpr uint8_t OBJECT_FLAG_PENDING = 0x04;            // waits for the world's destroy walk
constexpr uint8_t OBJECT_FLAG_RESOURCES_LOADED = 0x08;   // set around resources_loaded
constexpr uint8_t OBJECT_FLAG_INACTIVE = 0x10;           // not (yet, or no longer) in the world
constexpr uint8_t OBJECT_FLAG_CONTACT_TRACKING = 0x20;   // the physics keeps the list of what it touches

struct object_prop_list;

/// The root object class. Virtual operations in slot order; pools run the
/// destructor (the "destroy" operation) without freeing the memory.
class ebn_object {
public:
    // Handle, links and name empty, unlisted, inactive (0x10), type 255.
    ebn_object();
    ebn_object(const ebn_object&) = delete;
    ebn_object& operator=(const ebn_object&) = delete;

    // destroy: detaches from the parent, removes every child, type id 255.
    virtual ~ebn_object();
    // Reads the object's properties; false refuses the object.
    virtual bool load_props(object_prop_list* list);
    // Writes the name under "ebn_object_name" when the object has one.
    virtual bool save_props(object_prop_list* list);
    virtual bool reload_props(object_prop_list* list);
    // Called by the world's streaming with flag 0x08 already set; false
    // makes the world clear it again.
    virtual bool resources_loaded();
    // Called with flag 0x08 already clear, before resources go away and at
    // final destruction.
    virtual bool resources_released();
    // The name and the case-sensitive checksum of the class as registered
    // with the type's factory; null and 0 for an object without type.
    virtual const char* class_name() const;
    virtual uint32_t class_checksum() const;
    // The object's position in the world's list of a type id. Each class
    // keeps its own type id's index and passes the others on; an id no class
    // keeps is ignored (set) or answers OBJECT_LIST_INDEX_NONE (get).
    virtual void set_list_index(uint8_t list_type_id, uint16_t index);
    virtual uint16_t get_list_index(uint8_t list_type_id) const;
    // Hook run once, when destruction is first requested (flags: the
    // object's flags at that moment).
    virtual void destroy_requested(uint8_t request_flags);
    // Already ours: true, unchanged; another parent's: false; otherwise the
    // child joins the end of the ring and takes this handle as its parent.
    virtual bool add_child(ebn_object* child);
    // Not ours: false; otherwise the parent handle is cleared and the child
    // leaves the ring (its next becomes first; a lone child empties it).
    virtual bool remove_child(ebn_object* child);
    // The parent, resolved through the current world's table, found and
    // active: its remove_child with this object. False otherwise.
    virtual bool detach();

    // The small fields first: they share the object's first cache line with
    // its table pointer, which is all that a walk over many objects (type
    // test, flags, a virtual call) then reads.
    uint8_t type_id;
    uint8_t flags;            // OBJECT_FLAG_*
    uint8_t list_membership;  // the world's: ring number in bits 5-7, reasons in bits 0-4
    uint16_t list_index_0;    // index in the world's list of all objects
    uint16_t batch_index;     // position in a batch being created (below the world's capacity)
    object_handle handle;
    object_handle parent_handle;  // 0 for none
    const char* name;             // owned by the world's name records
    ebn_object* first_child;
    ebn_object* next_sibling;  // the children of one parent form a ring;
    ebn_object* prev_sibling;  // a lone child points at itself
    ebn_object* ring_next;     // the world's deferred-work rings
    ebn_object* ring_prev;
};

inline bool ebn_object_has_children(const ebn_object* object)
{
    return object->first_child != nullptr;
}
