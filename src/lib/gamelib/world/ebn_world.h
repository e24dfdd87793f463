// The engine's world: the one registry of every game object. It owns the
// object table (handle -> object), the list of all objects and one list per
// type id (O(1) removal: objects keep their own positions), the registry of
// object names, eight activity rings through which objects queue for later
// work, and the deferred destruction of objects; it creates objects from
// property lists and from world blobs through the factories of
// object_type_table. The game's world derives from it.
//
// Threads: objects are created, added and removed on the main thread, or on
// the loading thread while it holds the world (world_claim_thread). A
// destroy request takes the process-wide world lock, which is re-entrant: a
// class's clean-up runs inside it and may request the destruction of objects
// it holds. The name records take their lock only while a record is taken
// or given back. The table, the lists and the rings have no lock of their
// own.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"
#include "lib/gamelib/world/object_instantiator.h"
#include "lib/gamelib/world/object_table.h"
#include "lib/jolib/util/hash/hash_table.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/threads/rwlock.h"

class v_allocator;
struct object_prop_list;
struct world_blob_header;

constexpr uint32_t WORLD_NAME_SIZE = 64;
constexpr uint32_t WORLD_OBJECT_NAME_MAX = 32;         // characters of an object name
constexpr uint32_t WORLD_OBJECT_CAPACITY_MAX = 65535;  // list indices are 16-bit
constexpr uint32_t WORLD_CLASS_TABLE_SLOTS = 510;
constexpr uint32_t WORLD_OWNER_NONE = 0xFFFFFFFF;  // owner thread before init
constexpr uint32_t WORLD_RING_COUNT = 8;
// Levels of not-yet-added ancestors that batch creation orders before a
// child.
constexpr uint32_t WORLD_CHILD_CHAIN_MAX = 16;

// Activity keys: (ring << 5) | reasons. An object is in at most one ring,
// linked exactly while it has reasons there.
constexpr uint8_t WORLD_ACTIVITY_DESTROY = 0x01;          // ring 0: destruction queued
constexpr uint8_t WORLD_ACTIVITY_ACTIVATE = 0x02;         // ring 0: activation due
constexpr uint8_t WORLD_ACTIVITY_DEACTIVATE = 0x04;       // ring 0: deactivation due
constexpr uint8_t WORLD_ACTIVITY_WAIT_ACTIVATE = 0x22;    // ring 1: waiting to activate
constexpr uint8_t WORLD_ACTIVITY_WAIT_DEACTIVATE = 0x24;  // ring 1: waiting to deactivate
constexpr uint8_t WORLD_ACTIVITY_REASONS = 0x1F;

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

    // ---- operations, in the order the game world overrides them ----

    // destroy_object on the object under the handle when it is in the world;
    // false otherwise.
    virtual bool destroy_object_by_handle(object_handle handle);
    // Queues the object for the destroy walk: 0x02 set, destroy_requested run
    // (inside the world lock), 0x04 set, then into ring 0 with reason 0x01
    // once (not when it waits in another ring). False for null, for the
    // object the walk is processing and for one already being torn down.
    virtual bool destroy_object(ebn_object* object);
    // Builds the tables for type ids 0 .. type_count - 1 of `types`: each
    // pool allocated, is-a sets completed, class names entered, capacities
    // summed up each ancestor chain. Everything comes from one block of
    // world_memory_required bytes taken from `allocator`. False when the
    // capacities pass 65,535 or the block cannot be had (nothing is given
    // back: the allocator is sized for this). `temporary` is the scratch of
    // batch creation.
    virtual bool init(v_allocator* allocator, v_allocator* temporary, uint32_t type_count, uint32_t name_capacity,
                      object_instantiator* const* types = object_type_table);
    // Keeps the name (63 characters at most) and opens the world for
    // creation.
    virtual void open(const char* world_name);
    // Per-frame work of the world itself: none. True.
    virtual bool update(bool unbudgeted);
    // Runs the destroy walk. True.
    virtual bool flush_destroyed();
    // Queues every object for destruction, runs the destroy walk, closes.
    virtual void close();
    virtual void reserved();
    // "unknown" (cut to the buffer's size) when both are given.
    virtual void get_object_location_name(char* out, uint32_t out_size, const ebn_object* object);
    // Gives the name records back.
    virtual ~ebn_world();
    // Takes an object of ring 0 out of the world and releases it.
    virtual void remove_object(ebn_object* object);
    // Adds an instantiated object: parent link, in the world, name,
    // load_props, lists. False when load_props refuses it (the caller
    // releases it).
    virtual bool add_object(ebn_object* object, object_prop_list* list, bool deferred);

    bool is_open() const { return m_open; }
    bool is_set_up() const { return m_object_capacity != 0; }
    uint32_t object_capacity() const { return m_object_capacity; }
    uint32_t type_count() const { return m_type_count; }
    uint32_t owner_thread() const { return m_owner_thread; }
    const char* world_name() const { return m_world_name; }
    object_table* table() { return &m_table; }
    const object_table* table() const { return &m_table; }
    v_allocator* temporary_allocator() const { return m_temporary; }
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
    object_instantiator* type_record(uint32_t type_id) const;
    // The object under the destroy walk's cursor, or null.
    ebn_object* destroy_cursor() const { return m_destroy_cursor; }
    bool walking() const { return m_walking; }
    ebn_object* ring_head(uint32_t ring) const { return ring < WORLD_RING_COUNT ? m_rings[ring] : nullptr; }

    // ---- names ----
    // The object a name record names (ignoring case), whatever its state.
    ebn_object* find_named(const char* object_name) const;
    // Lookup by name as scripts, missions and cutscenes do it: one hash and
    // a short walk of the bucket, no allocation; the object only when it is
    // in the world, typed and not pending destruction.
    ebn_object* find_live_named(const char* object_name) const
    {
        if (m_name_capacity == 0 || object_name == nullptr) {
            return nullptr;
        }
        const int bucket = string_hash(object_name, static_cast<int>(m_name_capacity));
        for (const world_name_record* r = m_name_buckets[bucket]; r != nullptr; r = r->next) {
            if (string_equal_nocase(r->name, object_name)) {
                const ebn_object* const o = r->object;
                const bool live = o != nullptr && (o->flags & (OBJECT_FLAG_INACTIVE | OBJECT_FLAG_PENDING)) == 0 &&
                                  o->type_id != OBJECT_TYPE_NONE;
                return live ? r->object : nullptr;
            }
        }
        return nullptr;
    }
    // world_set_object_name on this world.
    bool set_object_name(ebn_object* object, const char* object_name);
    uint32_t name_capacity() const { return m_name_capacity; }
    // Name records not in use.
    uint32_t free_name_records() const { return m_name_free_count; }

private:
    friend void world_flush_destroy_list(ebn_world* world);
    friend ebn_object* world_instantiate_object(ebn_world* world, object_prop_list* list, uint8_t type_id);
    friend void world_release_object(ebn_world* world, ebn_object* object);
    friend void world_claim_thread(ebn_world* world);
    friend bool world_activity_add(ebn_world* world, ebn_object* object, uint8_t key);
    friend bool world_activity_remove(ebn_world* world, ebn_object* object, uint8_t key, bool force);
    friend bool world_load_object_blob(const world_blob_header* blob, bool immediate, const char* zone_name);

    void list_append(ebn_object* object);
    void list_remove(ebn_object* object);
    void link_parent(ebn_object* object);
    void ring_link(ebn_object* object, uint32_t ring);
    void ring_unlink(ebn_object* object);
    world_name_record* name_find(const char* object_name) const;
    void drop_name(ebn_object* holder);
    void reset_tables();

    ebn_object* m_destroy_cursor = nullptr;
    bool m_walking = false;
    char m_world_name[WORLD_NAME_SIZE] = {};
    uint32_t m_type_count = 0;
    uint32_t m_owner_thread = WORLD_OWNER_NONE;
    uint32_t m_object_capacity = 0;
    v_allocator* m_temporary = nullptr;
    object_instantiator* const* m_types = object_type_table;
    // The one block every table and pool of the world lives in.
    mempool m_storage{"world storage"};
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
    rwlock_st m_name_lock;
    ebn_object* m_rings[WORLD_RING_COUNT] = {};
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
// A new object in the table, not yet added (still not in the world); null
// on the same failures short of load_props.
ebn_object* world_instantiate_object(ebn_world* world, object_prop_list* list, uint8_t type_id);
// Drops the name, takes the object out of the table and releases it to its
// pool.
void world_release_object(ebn_world* world, ebn_object* object);
// Creates the objects of a fixed-up world blob in the current world, one
// record at a time, each added at once (the deferred flag is !immediate).
// Records without a handle, of an unknown class, whose pool is full or
// whose handle is in use are skipped. True when the world is closed (nothing
// done) and when the blob was read; false for a null blob.
bool world_load_object_blob(const world_blob_header* blob, bool immediate, const char* zone_name);
// Creates a blob's objects (an owner's attachments) in the current world so
// that every parent is added before its children, whatever the record
// order: all are instantiated first, then each is added after its
// not-yet-added ancestors (16 levels at most). A non-zero *parent_handle
// replaces every record's parent. Scratch comes from the world's temporary
// allocator as one scope (`label` names it). False when the world is closed,
// the blob null or no scratch could be had.
bool world_create_child_objects(const world_blob_header* blob, const object_handle* parent_handle, const char* label);
// Runs the destroy walk: every object of ring 0 with reason 0x01 is taken
// out of the world and released; the others stay.
void world_flush_destroy_list(ebn_world* world);
// Records the calling thread as the world's owner.
void world_claim_thread(ebn_world* world);
// Binds a name (at most 32 characters, ignoring case) to an object in the
// world, replacing its own name. False when names are off, the object is not
// in the world, the name is empty or too long, or another live object holds
// it. Without a free record the object stays unnamed (still true). A null
// name drops the object's name.
bool world_set_object_name(ebn_object* object, const char* object_name);
// The next run-time handle: 1, 2, 3 ... for the whole run.
object_handle world_generate_handle();

// ---- activity rings ----
// Adds the key's reasons and (re)links the object at the tail of the key's
// ring; the object under the destroy cursor keeps its place. Ignored (false)
// for key 0, an object with reasons in another ring, or one that has one of
// the key's reasons already.
bool world_activity_add(ebn_world* world, ebn_object* object, uint8_t key);
// Clears the key's reasons; the object stays linked while other reasons
// remain, unless forced. Ignored (false) for key 0, another ring or reasons
// the object lacks, unless forced.
bool world_activity_remove(ebn_world* world, ebn_object* object, uint8_t key, bool force);
// Whether the object is in the key's ring for any of its reasons.
bool world_activity_has(const ebn_world* world, const ebn_object* object, uint8_t key);
// The head of a ring (0-7), or null.
ebn_object* world_activity_ring(const ebn_world* world, uint32_t ring);
