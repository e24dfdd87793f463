// The engine's world: the one registry of every game object. It owns the
// object table (handle -> object), the list of all objects and one list per
// type id (O(1) removal: objects keep their own positions), the registry of
// object names, and the deferred destruction of objects; it creates objects
// from property lists through the factories of object_type_table.
//
// For now it holds what the object model calls: set-up, open and close,
// creation, the destroy request and the destroy walk, names. The activity
// rings other than the destroy ring, world blobs and batch creation come
// with the world's own work.
//
// Threads: objects are created, added and removed on the main thread. A
// destroy request takes the process-wide world lock (re-entrant: a class's
// clean-up may request the destruction of objects it holds) and only marks.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"
#include "lib/gamelib/world/object_instantiator.h"
#include "lib/gamelib/world/object_table.h"
#include "lib/jolib/util/hash/hash_table.h"

class v_allocator;
struct object_prop_list;

constexpr uint32_t WORLD_NAME_SIZE = 64;
constexpr uint32_t WORLD_OBJECT_NAME_MAX = 32;         // characters of an object name
constexpr uint32_t WORLD_OBJECT_CAPACITY_MAX = 65535;  // list indices are 16-bit
constexpr uint32_t WORLD_CLASS_TABLE_SLOTS = 510;

// The destroy ring: ring 0, reason "destruction queued".
constexpr uint8_t WORLD_ACTIVITY_DESTROY = 0x01;

/// One type's list: indices into the object list.
struct world_type_list {
    uint16_t* indices;
    uint32_t capacity;
    uint32_t count;
};

/// One name record: 64 bytes.
struct world_name_record {
    ebn_object* object;
    world_name_record* next;  // in its bucket
    world_name_record* prev;
    char name[WORLD_OBJECT_NAME_MAX + 1];
    uint32_t bucket;
};
static_assert(sizeof(world_name_record) == 64);

class ebn_world {
public:
    ebn_world();
    ebn_world(const ebn_world&) = delete;
    ebn_world& operator=(const ebn_world&) = delete;

    // Queues the object for the destroy walk: 0x02 set, destroy_requested
    // run, 0x04 set, then into the destroy ring once. False for null, for the
    // object the walk is processing and for one already being torn down.
    virtual bool destroy_object(ebn_object* object);
    // Builds the tables over `allocator` for type ids 0 .. type_count - 1 of
    // `types`: each pool allocated, is-a sets completed, class names entered,
    // capacities summed up each ancestor chain. False when the capacities
    // pass 65,535 or an allocation fails (nothing is given back: the
    // allocator is sized for this by world_memory_required).
    virtual bool init(v_allocator* allocator, v_allocator* temporary, uint32_t type_count, uint32_t name_capacity,
                      object_instantiator* const* types = object_type_table);
    // Keeps the name (63 characters at most) and opens the world for
    // creation.
    virtual void open(const char* world_name);
    // Queues every object for destruction, runs the destroy walk, closes.
    virtual void close();
    // Destructor: gives the name records back.
    virtual ~ebn_world();
    // Takes an object of the destroy ring out of the world and releases it.
    virtual void remove_object(ebn_object* object);
    // Adds an instantiated object: parent link, active, name, load_props,
    // lists. False when load_props refuses it (the caller releases it).
    virtual bool add_object(ebn_object* object, object_prop_list* list, bool deferred);

    bool is_open() const { return m_open; }
    bool is_set_up() const { return m_object_capacity != 0; }
    uint32_t object_capacity() const { return m_object_capacity; }
    uint32_t type_count() const { return m_type_count; }
    const char* world_name() const { return m_world_name; }
    object_table* table() { return &m_table; }
    // All objects, in list order.
    ebn_object* const* objects() const { return m_objects; }
    uint32_t object_count() const { return m_object_count; }
    // The list of a type id (1 .. type count - 1), or null.
    const world_type_list* type_list(uint32_t type_id) const;
    // Capacity summed over the type and its descendants (type 0: all).
    uint32_t type_capacity(uint32_t type_id) const;
    // The type id registered under a class checksum, OBJECT_TYPE_NONE when
    // none.
    uint8_t class_type_id(uint32_t class_checksum) const;
    // The object under the destroy walk's cursor, or null.
    ebn_object* destroy_cursor() const { return m_destroy_cursor; }
    ebn_object* destroy_ring() const { return m_rings[0]; }
    // The object named so (ignoring case) by a record, or null.
    ebn_object* find_named(const char* object_name) const;
    // world_set_object_name on this world.
    bool set_object_name(ebn_object* object, const char* object_name);

private:
    friend void world_flush_destroy_list(ebn_world* world);
    friend ebn_object* world_instantiate_object(ebn_world* world, object_prop_list* list, uint8_t type_id);
    friend void world_release_object(ebn_world* world, ebn_object* object);

    void destroy_ring_add(ebn_object* object);
    void destroy_ring_remove(ebn_object* object);
    void list_append(ebn_object* object);
    void list_remove(ebn_object* object);
    world_name_record* name_find(const char* object_name) const;
    void drop_name(ebn_object* holder);

    ebn_object* m_destroy_cursor = nullptr;
    bool m_walking = false;
    char m_world_name[WORLD_NAME_SIZE] = {};
    uint32_t m_type_count = 0;
    uint32_t m_object_capacity = 0;
    v_allocator* m_temporary = nullptr;
    object_instantiator* const* m_types = object_type_table;
    ebn_object** m_objects = nullptr;
    uint32_t m_object_count = 0;
    world_type_list m_type_lists[OBJECT_TYPE_TABLE_SIZE - 1] = {};
    uint32_t m_type_capacity[OBJECT_TYPE_TABLE_SIZE - 1] = {};
    object_table m_table;
    uint_hash_table<uint8_t, WORLD_CLASS_TABLE_SLOTS> m_classes;
    uint32_t m_name_capacity = 0;
    world_name_record* m_name_records = nullptr;
    uint16_t* m_name_free = nullptr;  // stack of free record indices
    uint32_t m_name_free_count = 0;
    world_name_record** m_name_buckets = nullptr;
    ebn_object* m_rings[8] = {};
    bool m_open = false;
};

// The world the object model works on; null before one is made current.
void world_set_current(ebn_world* world);
ebn_world* world_get_current();

// A new object of the type (OBJECT_TYPE_NONE: the list's class checksum
// decides) added to the current world from the list, or null: the world is
// closed, the class unknown, the pool full, the handle in use, or load_props
// refused it (the half-made object goes back to its pool).
ebn_object* world_create_object(uint8_t type_id, object_prop_list* list);
// A new object in the table, not yet added (still inactive); null on the
// same failures short of load_props.
ebn_object* world_instantiate_object(ebn_world* world, object_prop_list* list, uint8_t type_id);
// Drops the name, takes the object out of the table and releases it to its
// pool.
void world_release_object(ebn_world* world, ebn_object* object);
// Runs the destroy walk: every object of the destroy ring is taken out of
// the world and released.
void world_flush_destroy_list(ebn_world* world);
// Binds a name (at most 32 characters, ignoring case) to an active object,
// or drops its name when `object_name` is null. A name held by a record is
// taken over; without a free record the object stays unnamed (still true).
bool world_set_object_name(ebn_object* object, const char* object_name);
// The next run-time handle: 1, 2, 3 ... for the whole run.
object_handle world_generate_handle();
