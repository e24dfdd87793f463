#include "lib/gamelib/world/ebn_world.h"

#include <cstring>

#include "lib/gamelib/world/object_prop_list.h"
#include "lib/gamelib/world/world_blob.h"
#include "lib/gamelib/world/world_memory.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/containers/intrusive_ring.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/allocator.h"
#include "platform/os/os.h"

namespace {

using activity_ring = intrusive_ring<ebn_object, &ebn_object::ring_next, &ebn_object::ring_prev>;

ebn_world* g_current_world = nullptr;
uint64_t g_handle_counter = 0;

// One lock for every destroy request, re-entrant: a class's clean-up run
// inside it may request the destruction of objects it holds.
os_critical_section& world_lock()
{
    static os_critical_section lock;
    return lock;
}

uint32_t ring_of(const ebn_object* object)
{
    return static_cast<uint32_t>(object->list_membership >> 5);
}

uint8_t reasons_of(const ebn_object* object)
{
    return static_cast<uint8_t>(object->list_membership & WORLD_ACTIVITY_REASONS);
}

bool in_world(const ebn_object* object)
{
    return (object->flags & OBJECT_FLAG_INACTIVE) == 0;
}

// A holder a name stays with: in the world and of a registered type.
bool holds_name(const ebn_object* holder, const ebn_object* asker)
{
    return holder != nullptr && holder != asker && in_world(holder) && holder->type_id != OBJECT_TYPE_NONE;
}

}  // namespace

// ---- the current world ----

object_table* g_current_object_table = nullptr;

void world_set_current(ebn_world* world)
{
    g_current_world = world;
    g_current_object_table = world != nullptr ? world->table() : nullptr;
}

ebn_world* world_get_current()
{
    return g_current_world;
}

object_handle world_generate_handle()
{
    return ++g_handle_counter;
}

void world_claim_thread(ebn_world* world)
{
    if (world != nullptr) {
        world->m_owner_thread = static_cast<uint32_t>(os_thread_current_id());
    }
}

// ---- set-up ----

ebn_world::ebn_world()
{
    m_table.attach_slots(nullptr, 0, false, 1);
}

ebn_world::~ebn_world()
{
    m_name_capacity = 0;
    m_name_records = nullptr;
    m_name_buckets = nullptr;
    m_name_free = nullptr;
    m_name_free_count = 0;
    if (g_current_world == this) {
        world_set_current(nullptr);
    }
}

void ebn_world::reset_tables()
{
    m_object_capacity = 0;
    m_objects = nullptr;
    m_object_count = 0;
    m_table.attach_tags(nullptr);
    m_table.attach_slots(nullptr, 0, false, 1);
    m_classes.clear();
    m_name_capacity = 0;
    m_name_records = nullptr;
    m_name_buckets = nullptr;
    m_name_free = nullptr;
    m_name_free_count = 0;
    m_open = false;
    m_walking = false;
    m_destroy_cursor = nullptr;
    for (ebn_object*& ring : m_rings) {
        ring = nullptr;
    }
    for (world_type_list& list : m_type_lists) {
        list = {};
    }
}

bool ebn_world::init(v_allocator* allocator, v_allocator* temporary, uint32_t type_count, uint32_t name_capacity,
                     object_instantiator* const* types)
{
    m_temporary = temporary;
    m_types = types != nullptr ? types : object_type_table;
    m_type_count = type_count < OBJECT_TYPE_NONE ? type_count : OBJECT_TYPE_NONE;
    m_owner_thread = WORLD_OWNER_NONE;
    reset_tables();
    if (allocator == nullptr || name_capacity > 0xFFFF) {
        return false;
    }
    // One block of exactly what world_memory_required counts: a pool sized
    // by it holds the world, one byte less does not. The block's slack (20
    // bytes per pool and a few more) covers the alignment of what is carved
    // from it.
    const uint64_t required = world_memory_required(m_types, m_type_count, name_capacity);
    void* const block = allocator->alloc(required, 16);
    if (block == nullptr || block == ALLOCATOR_EMPTY_ALLOC) {
        return false;
    }
    m_storage.init(block, required, "world storage", 8, 0);
    v_allocator* const storage = &m_storage;

    // Pools and is-a sets in id order: a parent's id is lower than its
    // children's, so its set is complete when they copy it.
    bool pools_ok = true;
    for (uint32_t t = 0; t < m_type_count; ++t) {
        object_instantiator* const record = m_types[t];
        if (record == nullptr || record->type_id != t) {
            continue;
        }
        record->allocate_pool(storage);
        const uint8_t parent = record->parent_type_id;
        if (parent < t && m_types[parent] != nullptr) {
            record->is_a = m_types[parent]->is_a;
        } else {
            record->is_a.clear();
        }
        record->is_a.set(t);
        if (!record->is_abstract() && record->free_count() < record->capacity()) {
            pools_ok = false;
        }
    }
    for (uint32_t t = 0; t < m_type_count; ++t) {
        const object_instantiator* const record = m_types[t];
        // Class names are lower case, so the case-sensitive checksum of the
        // record is also the case-insensitive one that property lists carry.
        if (record != nullptr && record->type_id == t) {
            m_classes.add_with_data(record->class_checksum, static_cast<uint8_t>(t));
        }
    }
    uint64_t counts[OBJECT_TYPE_NONE];
    world_type_capacities(m_types, m_type_count, counts);
    const uint64_t capacity = m_type_count != 0 ? counts[0] : 0;
    if (!pools_ok || capacity > WORLD_OBJECT_CAPACITY_MAX) {
        return false;
    }
    for (uint32_t t = 0; t < m_type_count; ++t) {
        m_type_capacity[t] = static_cast<uint32_t>(counts[t]);
    }

    m_objects = static_cast<ebn_object**>(storage->alloc(capacity * sizeof(ebn_object*), alignof(ebn_object*)));
    if (m_objects == nullptr) {
        return false;
    }
    for (uint32_t t = 1; t < m_type_count; ++t) {
        if (counts[t] == 0) {
            continue;
        }
        world_type_list& list = m_type_lists[t];
        list.indices = static_cast<uint16_t*>(storage->alloc(counts[t] * sizeof(uint16_t), alignof(uint16_t)));
        if (list.indices == nullptr) {
            return false;
        }
        list.capacity = static_cast<uint32_t>(counts[t]);
        list.count = 0;
    }
    const uint64_t slot_count = capacity * OBJECT_TABLE_SLOTS_PER_OBJECT;
    auto* const slots =
        static_cast<ebn_object**>(storage->alloc(slot_count * sizeof(ebn_object*), alignof(ebn_object*)));
    auto* const tags = static_cast<uint8_t*>(storage->alloc(slot_count, 1));
    if (slots == nullptr || tags == nullptr) {
        return false;
    }
    m_table.attach_slots(slots, static_cast<uint32_t>(slot_count), false, 0);
    m_table.attach_tags(tags);

    if (name_capacity != 0) {
        m_name_buckets = static_cast<world_name_record**>(
            storage->alloc(name_capacity * sizeof(world_name_record*), alignof(world_name_record*)));
        m_name_records = static_cast<world_name_record*>(
            storage->alloc(name_capacity * sizeof(world_name_record), alignof(world_name_record)));
        m_name_free = static_cast<uint16_t*>(storage->alloc(name_capacity * 4, alignof(uint16_t)));
        if (m_name_buckets == nullptr || m_name_records == nullptr || m_name_free == nullptr) {
            m_name_buckets = nullptr;
            m_name_records = nullptr;
            m_name_free = nullptr;
            return false;
        }
        for (uint32_t i = 0; i < name_capacity; ++i) {
            m_name_buckets[i] = nullptr;
            m_name_records[i] = world_name_record{};
            // Popped from the end: record 0 is taken first.
            m_name_free[i] = static_cast<uint16_t>(name_capacity - 1 - i);
        }
        m_name_free_count = name_capacity;
        m_name_capacity = name_capacity;
    }
    m_object_capacity = static_cast<uint32_t>(capacity);
    world_claim_thread(this);
    return true;
}

void ebn_world::open(const char* world_name)
{
    std::memset(m_world_name, 0, sizeof(m_world_name));
    if (world_name != nullptr) {
        std::strncpy(m_world_name, world_name, sizeof(m_world_name) - 1);
    }
    m_open = true;
}

bool ebn_world::update(bool)
{
    return true;
}

bool ebn_world::flush_destroyed()
{
    world_flush_destroy_list(this);
    return true;
}

void ebn_world::close()
{
    for (uint32_t i = 0; i < m_object_count; ++i) {
        destroy_object(m_objects[i]);
    }
    world_flush_destroy_list(this);
    m_open = false;
}

void ebn_world::reserved() {}

void ebn_world::get_object_location_name(char* out, uint32_t out_size, const ebn_object* object)
{
    if (out == nullptr || object == nullptr || out_size == 0) {
        return;
    }
    std::strncpy(out, "unknown", out_size - 1);
    out[out_size - 1] = '\0';
}

const world_type_list* ebn_world::type_list(uint32_t type_id) const
{
    return type_id >= 1 && type_id < m_type_count ? &m_type_lists[type_id] : nullptr;
}

uint32_t ebn_world::type_capacity(uint32_t type_id) const
{
    return type_id < m_type_count ? m_type_capacity[type_id] : 0;
}

uint8_t ebn_world::class_type_id(uint32_t class_checksum) const
{
    const uint8_t* const type = m_classes.find_data(class_checksum);
    return type != nullptr ? *type : OBJECT_TYPE_NONE;
}

object_instantiator* ebn_world::type_record(uint32_t type_id) const
{
    return type_id < m_type_count ? m_types[type_id] : nullptr;
}

// ---- lists ----

void ebn_world::list_append(ebn_object* object)
{
    uint16_t index = OBJECT_LIST_INDEX_NONE;
    if (m_object_count < m_object_capacity) {
        index = static_cast<uint16_t>(m_object_count++);
        m_objects[index] = object;
    }
    object->set_list_index(0, index);
    for (uint32_t t = object->type_id; t != 0 && t < m_type_count; t = m_types[t]->parent_type_id) {
        world_type_list& list = m_type_lists[t];
        uint16_t position = OBJECT_LIST_INDEX_NONE;
        if (index != OBJECT_LIST_INDEX_NONE && list.count < list.capacity) {
            position = static_cast<uint16_t>(list.count++);
            list.indices[position] = index;
        }
        object->set_list_index(static_cast<uint8_t>(t), position);
        if (m_types[t]->parent_type_id >= t) {
            break;
        }
    }
}

void ebn_world::list_remove(ebn_object* object)
{
    for (uint32_t t = object->type_id; t != 0 && t < m_type_count; t = m_types[t]->parent_type_id) {
        world_type_list& list = m_type_lists[t];
        const uint16_t position = object->get_list_index(static_cast<uint8_t>(t));
        if (position != OBJECT_LIST_INDEX_NONE && position < list.count) {
            const uint32_t last = list.count - 1;
            if (position != last) {
                const uint16_t moved = list.indices[last];
                list.indices[position] = moved;
                m_objects[moved]->set_list_index(static_cast<uint8_t>(t), position);
            }
            list.indices[last] = OBJECT_LIST_INDEX_NONE;
            --list.count;
        }
        object->set_list_index(static_cast<uint8_t>(t), OBJECT_LIST_INDEX_NONE);
        if (m_types[t]->parent_type_id >= t) {
            break;
        }
    }
    const uint16_t index = object->get_list_index(0);
    if (index != OBJECT_LIST_INDEX_NONE && index < m_object_count) {
        const uint32_t last = m_object_count - 1;
        if (index != last) {
            ebn_object* const moved = m_objects[last];
            m_objects[index] = moved;
            moved->set_list_index(0, index);
            // The moved object's entries in its type lists name it by its
            // object-list index: point them at the new one.
            for (uint32_t t = moved->type_id; t != 0 && t < m_type_count; t = m_types[t]->parent_type_id) {
                const uint16_t position = moved->get_list_index(static_cast<uint8_t>(t));
                if (position != OBJECT_LIST_INDEX_NONE && position < m_type_lists[t].count) {
                    m_type_lists[t].indices[position] = index;
                }
                if (m_types[t]->parent_type_id >= t) {
                    break;
                }
            }
        }
        m_objects[last] = nullptr;
        --m_object_count;
    }
    object->set_list_index(0, OBJECT_LIST_INDEX_NONE);
}

// ---- creation ----

ebn_object* world_instantiate_object(ebn_world* world, object_prop_list* list, uint8_t type_id)
{
    if (world == nullptr || list == nullptr || !world->m_open) {
        return nullptr;
    }
    if (type_id == OBJECT_TYPE_NONE) {
        type_id = world->class_type_id(list->class_checksum);
    }
    if (type_id >= world->m_type_count) {
        return nullptr;
    }
    object_instantiator* const factory = world->m_types[type_id];
    if (factory == nullptr || factory->free_count() <= 0) {
        return nullptr;
    }
    const object_handle handle = list->handle != OBJECT_HANDLE_NONE ? list->handle : world_generate_handle();
    if (world->m_table.find(handle) != nullptr) {
        return nullptr;
    }
    ebn_object* const object = factory->create();
    if (object == nullptr) {
        return nullptr;
    }
    object->parent_handle = list->parent_handle;
    object->handle = handle;
    if (!world->m_table.add(handle, object)) {
        factory->release(object);
        return nullptr;
    }
    return object;
}

void ebn_world::link_parent(ebn_object* object)
{
    ebn_object* const parent = object_handle_table_find(&m_table, object->parent_handle, m_table.functor);
    object->parent_handle = OBJECT_HANDLE_NONE;
    if (parent == nullptr) {
        return;
    }
    // Data can name parents in a loop (a record that is its own ancestor):
    // such a link is not made, so that every walk up a parent chain ends.
    // Objects not yet added still carry the parents their data named, which
    // may loop among themselves: a chain longer than the world can hold
    // counts as a loop too.
    uint32_t steps = 0;
    for (const ebn_object* a = parent; a != nullptr;
         a = object_handle_table_find(&m_table, a->parent_handle, m_table.functor)) {
        if (a == object || ++steps > m_object_capacity) {
            return;
        }
    }
    parent->add_child(object);
}

bool ebn_world::add_object(ebn_object* object, object_prop_list* list, bool)
{
    if (object->parent_handle != OBJECT_HANDLE_NONE) {
        link_parent(object);
    }
    object->flags = static_cast<uint8_t>(object->flags & ~OBJECT_FLAG_INACTIVE);
    if (m_name_capacity != 0 && list != nullptr) {
        const char* const wanted = object_prop_list_get_string(list, object_prop_name_key);
        if (wanted != nullptr) {
            // A live holder keeps its name; the newcomer stays unnamed.
            set_object_name(object, wanted);
        }
    }
    if (!object->load_props(list)) {
        return false;
    }
    list_append(object);
    return true;
}

ebn_object* world_create_object(uint8_t type_id, object_prop_list* list)
{
    ebn_world* const world = g_current_world;
    ebn_object* const object = world_instantiate_object(world, list, type_id);
    if (object == nullptr) {
        return nullptr;
    }
    if (!world->add_object(object, list, false)) {
        world_release_object(world, object);
        return nullptr;
    }
    return object;
}

void world_release_object(ebn_world* world, ebn_object* object)
{
    if (world == nullptr || object == nullptr) {
        return;
    }
    world->set_object_name(object, nullptr);
    world->table()->remove(object->handle);
    const uint8_t type = object->type_id;
    object_instantiator* const factory = type < world->m_type_count ? world->m_types[type] : nullptr;
    if (factory != nullptr) {
        factory->release(object);
    }
}

bool world_load_object_blob(const world_blob_header* blob, bool immediate, const char*)
{
    ebn_world* const world = g_current_world;
    if (world == nullptr || !world->m_open) {
        return true;
    }
    if (blob == nullptr) {
        return false;
    }
    const uint32_t record_count = world_blob_record_count(blob);
    if (record_count == 0) {
        return true;
    }
    cfile_handle* const file = world_blob_open(blob);
    if (file == nullptr) {
        return false;
    }
    object_table& table = world->m_table;
    object_prop_list list;
    object_prop_list_init(&list);
    bool have_class = false;
    uint32_t class_checksum = 0;
    uint8_t type_id = OBJECT_TYPE_NONE;
    for (uint32_t read = 0; read < record_count && object_prop_list_next_record(&list, file); ++read) {
        // Handle 0 names no object: it could never be found or destroyed.
        if (list.handle == OBJECT_HANDLE_NONE) {
            continue;
        }
        if (!have_class || list.class_checksum != class_checksum) {
            class_checksum = list.class_checksum;
            type_id = world->class_type_id(class_checksum);
            have_class = true;
        }
        object_instantiator* const factory = world->type_record(type_id);
        ebn_object* const object = factory != nullptr && factory->free_count() > 0 ? factory->create() : nullptr;
        if (object == nullptr) {
            continue;
        }
        object->handle = list.handle;
        object->parent_handle = list.parent_handle;
        // Lookups step over emptied slots, so a live object with this handle
        // may sit past the first empty slot from its home: ask the table
        // itself. The new object never entered the table: straight back to
        // its pool.
        if (table.count >= table.capacity || table.find(object->handle) != nullptr ||
            !table.add(object->handle, object)) {
            factory->release(object);
            continue;
        }
        if (!world->add_object(object, &list, !immediate)) {
            world_release_object(world, object);
        }
    }
    cfile_close(file);
    return true;
}

bool world_create_child_objects(const world_blob_header* blob, const object_handle* parent_handle, const char*)
{
    ebn_world* const world = g_current_world;
    if (world == nullptr || !world->is_open() || blob == nullptr) {
        return false;
    }
    // The header's count bounds the walk; what the region can hold bounds
    // the scratch.
    const uint32_t claimed = world_blob_record_count(blob);
    const uint32_t possible = world_blob_records_possible(blob);
    const uint32_t count = claimed < possible ? claimed : possible;
    if (claimed == 0) {
        return true;
    }
    v_allocator* const scratch = world->temporary_allocator();
    if (scratch == nullptr) {
        return false;
    }
    const uint64_t scope = scratch->set_mark();
    auto* const lists = static_cast<object_prop_list*>(
        count != 0 ? scratch->alloc(uint64_t{count} * sizeof(object_prop_list), alignof(object_prop_list)) : nullptr);
    auto* const objects = static_cast<ebn_object**>(
        count != 0 ? scratch->alloc(uint64_t{count} * sizeof(ebn_object*), alignof(ebn_object*)) : nullptr);
    cfile_handle* const file = count != 0 ? world_blob_open(blob) : nullptr;
    if (count != 0 && (lists == nullptr || objects == nullptr || file == nullptr)) {
        if (file != nullptr) {
            cfile_close(file);
        }
        scratch->release_to(scope);
        return false;
    }

    // First pass: every record into its own list, every object instantiated
    // (in the table, not yet in the world).
    uint32_t made = 0;
    for (uint32_t read = 0; read < count; ++read) {
        object_prop_list* const list = &lists[made];
        object_prop_list_init(list);
        if (!object_prop_list_next_record(list, file)) {
            break;
        }
        if (list->handle == OBJECT_HANDLE_NONE) {
            continue;
        }
        if (parent_handle != nullptr && *parent_handle != OBJECT_HANDLE_NONE) {
            list->parent_handle = *parent_handle;
        }
        ebn_object* const object = world_instantiate_object(world, list, OBJECT_TYPE_NONE);
        if (object == nullptr) {
            continue;  // the list is used again for the next record
        }
        object->batch_index = static_cast<uint16_t>(made);
        objects[made++] = object;
    }
    if (file != nullptr) {
        cfile_close(file);
    }

    // Second pass: each object after its ancestors of this batch that are
    // not in the world yet, nearest 16 levels, top down.
    object_table* const table = world->table();
    const auto batch_member = [&](const ebn_object* o) {
        return o != nullptr && o->batch_index < made && objects[o->batch_index] == o;
    };
    for (uint32_t i = 0; i < made; ++i) {
        ebn_object* const object = objects[i];
        if (object == nullptr || in_world(object)) {
            continue;
        }
        ebn_object* chain[WORLD_CHILD_CHAIN_MAX + 1];
        uint32_t depth = 0;
        chain[depth++] = object;
        while (depth <= WORLD_CHILD_CHAIN_MAX) {
            ebn_object* const parent = object_handle_table_find(table, chain[depth - 1]->parent_handle, table->functor);
            if (!batch_member(parent) || in_world(parent)) {
                break;
            }
            bool seen = false;
            for (uint32_t k = 0; k < depth; ++k) {
                seen = seen || chain[k] == parent;
            }
            if (seen) {
                break;  // a parent loop: the chain ends where it closes
            }
            chain[depth++] = parent;
        }
        for (uint32_t k = depth; k-- > 0;) {
            ebn_object* const o = chain[k];
            if (in_world(o)) {
                continue;
            }
            if (!world->add_object(o, &lists[o->batch_index], false)) {
                objects[o->batch_index] = nullptr;
                world_release_object(world, o);
            }
        }
    }
    scratch->release_to(scope);
    return true;
}

// ---- activity rings ----

void ebn_world::ring_link(ebn_object* object, uint32_t ring)
{
    activity_ring::append(m_rings[ring], object);
}

void ebn_world::ring_unlink(ebn_object* object)
{
    if (object->ring_next != nullptr) {
        activity_ring::unlink(m_rings[ring_of(object)], object);
    }
}

bool world_activity_add(ebn_world* world, ebn_object* object, uint8_t key)
{
    const uint8_t reasons = key & WORLD_ACTIVITY_REASONS;
    const uint32_t ring = static_cast<uint32_t>(key >> 5);
    if (world == nullptr || object == nullptr || reasons == 0) {
        return false;
    }
    const uint8_t held = reasons_of(object);
    if ((held != 0 && ring_of(object) != ring) || (held & reasons) != 0) {
        return false;
    }
    const bool linked = held != 0 && object->ring_next != nullptr;
    if (linked && object == world->m_destroy_cursor) {
        // The walk stands on it: it keeps its place.
        object->list_membership = static_cast<uint8_t>(object->list_membership | reasons);
        return true;
    }
    if (linked) {
        world->ring_unlink(object);
    }
    object->list_membership = static_cast<uint8_t>((ring << 5) | held | reasons);
    world->ring_link(object, ring);
    return true;
}

bool world_activity_remove(ebn_world* world, ebn_object* object, uint8_t key, bool force)
{
    const uint8_t reasons = key & WORLD_ACTIVITY_REASONS;
    if (world == nullptr || object == nullptr || key == 0) {
        return false;
    }
    const uint8_t held = reasons_of(object);
    if (!force && (ring_of(object) != static_cast<uint32_t>(key >> 5) || (held & reasons) == 0)) {
        return false;
    }
    const uint8_t left = static_cast<uint8_t>(held & ~reasons);
    if (left != 0 && !force) {
        object->list_membership = static_cast<uint8_t>((object->list_membership & ~WORLD_ACTIVITY_REASONS) | left);
        return true;
    }
    world->ring_unlink(object);
    object->list_membership = 0;
    return true;
}

bool world_activity_has(const ebn_world*, const ebn_object* object, uint8_t key)
{
    return object != nullptr && ring_of(object) == static_cast<uint32_t>(key >> 5) &&
           (reasons_of(object) & key & WORLD_ACTIVITY_REASONS) != 0;
}

ebn_object* world_activity_ring(const ebn_world* world, uint32_t ring)
{
    return world != nullptr ? world->ring_head(ring) : nullptr;
}

// ---- destruction ----

bool ebn_world::destroy_object_by_handle(object_handle handle)
{
    ebn_object* const object = object_handle_table_find(&m_table, handle, m_table.functor);
    return object != nullptr && in_world(object) && destroy_object(object);
}

bool ebn_world::destroy_object(ebn_object* object)
{
    os_critical_section_scope lock(world_lock());
    if (object == nullptr || object == m_destroy_cursor) {
        return false;
    }
    const bool requested = (object->flags & OBJECT_FLAG_DESTROY_REQUESTED) != 0;
    const bool pending = (object->flags & OBJECT_FLAG_PENDING) != 0;
    if (requested != pending) {
        return false;  // being torn down
    }
    if (!requested) {
        object->flags = static_cast<uint8_t>(object->flags | OBJECT_FLAG_DESTROY_REQUESTED);
        object->destroy_requested(object->flags);
        object->flags = static_cast<uint8_t>(object->flags | OBJECT_FLAG_PENDING);
    }
    // An object waiting in another ring is not queued here: the game world
    // takes it out of that ring first.
    world_activity_add(this, object, WORLD_ACTIVITY_DESTROY);
    return true;
}

void ebn_world::remove_object(ebn_object* object)
{
    if ((object->flags & OBJECT_FLAG_RESOURCES_LOADED) != 0) {
        object->flags = static_cast<uint8_t>(object->flags & ~OBJECT_FLAG_RESOURCES_LOADED);
        if (!object->resources_released()) {
            object->flags = static_cast<uint8_t>(object->flags | OBJECT_FLAG_RESOURCES_LOADED);
        }
    }
    world_activity_remove(this, object, WORLD_ACTIVITY_DESTROY, true);
    list_remove(object);
    world_release_object(this, object);
}

void world_flush_destroy_list(ebn_world* world)
{
    if (world == nullptr || world->m_walking) {
        return;
    }
    world->m_walking = true;
    // From the head, each member's successor taken first, until the walk is
    // back at the head. Removing the head makes its successor the head, and
    // a clean-up may queue more objects or take one out of the ring: a pass
    // that removed something is followed by another, until one removes
    // nothing. Members with other reasons stay.
    bool removed = true;
    while (removed && world->m_rings[0] != nullptr) {
        removed = false;
        ebn_object* object = world->m_rings[0];
        do {
            ebn_object* const next = object->ring_next;
            world->m_destroy_cursor = object;
            const bool remove = (reasons_of(object) & WORLD_ACTIVITY_DESTROY) != 0;
            if (remove) {
                world->remove_object(object);
                removed = true;
            }
            world->m_destroy_cursor = nullptr;
            // A lone member that went leaves nothing to step to (its own
            // link pointed back at it).
            if (world->m_rings[0] == nullptr || (remove && next == object)) {
                break;
            }
            const bool next_in_ring = next->ring_next != nullptr && ring_of(next) == 0 && reasons_of(next) != 0;
            if (!next_in_ring) {
                break;
            }
            object = next;
        } while (object != world->m_rings[0]);
    }
    world->m_destroy_cursor = nullptr;
    world->m_walking = false;
}

// ---- names ----

world_name_record* ebn_world::name_find(const char* object_name) const
{
    if (m_name_capacity == 0 || object_name == nullptr) {
        return nullptr;
    }
    const int bucket = string_hash(object_name, static_cast<int>(m_name_capacity));
    for (world_name_record* r = m_name_buckets[bucket]; r != nullptr; r = r->next) {
        if (string_equal_nocase(r->name, object_name)) {
            return r;
        }
    }
    return nullptr;
}

ebn_object* ebn_world::find_named(const char* object_name) const
{
    const world_name_record* const record = name_find(object_name);
    return record != nullptr ? record->object : nullptr;
}

void ebn_world::drop_name(ebn_object* holder)
{
    world_name_record* const record = name_find(holder->name);
    if (record != nullptr && record->object == holder) {
        if (record->prev != nullptr) {
            record->prev->next = record->next;
        } else {
            m_name_buckets[record->bucket] = record->next;
        }
        if (record->next != nullptr) {
            record->next->prev = record->prev;
        }
        *record = world_name_record{};
        m_name_lock.lock_write();
        m_name_free[m_name_free_count++] = static_cast<uint16_t>(record - m_name_records);
        m_name_lock.unlock_write();
    }
    holder->name = nullptr;
}

bool ebn_world::set_object_name(ebn_object* object, const char* object_name)
{
    if (object == nullptr || m_name_capacity == 0) {
        return false;
    }
    if (object_name == nullptr) {
        if (object->name != nullptr) {
            drop_name(object);
        }
        return true;
    }
    if (!in_world(object)) {
        return false;
    }
    const size_t length = std::strlen(object_name);
    if (length == 0 || length > WORLD_OBJECT_NAME_MAX) {
        return false;
    }
    world_name_record* record = name_find(object_name);
    if (record != nullptr && record->object == object) {
        return true;
    }
    if (record != nullptr && holds_name(record->object, object)) {
        return false;  // another live object's name
    }
    // The object's former name goes first, so that no record is left naming
    // it.
    if (object->name != nullptr) {
        drop_name(object);
    }
    if (record == nullptr) {
        m_name_lock.lock_write();
        const bool free = m_name_free_count != 0;
        if (free) {
            record = &m_name_records[m_name_free[--m_name_free_count]];
        }
        m_name_lock.unlock_write();
        if (!free) {
            return true;  // no record free: the object stays unnamed
        }
        std::memcpy(record->name, object_name, length + 1);
        record->bucket = static_cast<uint32_t>(string_hash(record->name, static_cast<int>(m_name_capacity)));
        record->prev = nullptr;
        record->next = m_name_buckets[record->bucket];
        if (record->next != nullptr) {
            record->next->prev = record;
        }
        m_name_buckets[record->bucket] = record;
    } else if (record->object != nullptr && record->object->name == record->name) {
        record->object->name = nullptr;  // a stale holder loses the text it pointed at
    }
    record->object = object;
    object->name = record->name;
    return true;
}

bool world_set_object_name(ebn_object* object, const char* object_name)
{
    return g_current_world != nullptr && g_current_world->set_object_name(object, object_name);
}
