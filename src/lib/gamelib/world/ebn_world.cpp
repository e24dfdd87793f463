#include "lib/gamelib/world/ebn_world.h"

#include <cstring>

#include "lib/gamelib/world/object_prop_list.h"
#include "lib/gamelib/world/world_memory.h"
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

uint8_t ring_of(const ebn_object* object)
{
    return static_cast<uint8_t>(object->list_membership >> 5);
}

uint8_t reasons_of(const ebn_object* object)
{
    return static_cast<uint8_t>(object->list_membership & 0x1F);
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

bool ebn_world::init(v_allocator* allocator, v_allocator* temporary, uint32_t type_count, uint32_t name_capacity,
                     object_instantiator* const* types)
{
    m_temporary = temporary;
    m_types = types != nullptr ? types : object_type_table;
    m_type_count = type_count < OBJECT_TYPE_NONE ? type_count : OBJECT_TYPE_NONE;
    m_object_capacity = 0;
    m_objects = nullptr;
    m_object_count = 0;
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
    if (allocator == nullptr) {
        return false;
    }

    // Pools and is-a sets in id order: a parent's id is lower than its
    // children's, so its set is complete when they copy it.
    bool pools_ok = true;
    for (uint32_t t = 0; t < m_type_count; ++t) {
        object_instantiator* const record = m_types[t];
        if (record == nullptr || record->type_id != t) {
            continue;
        }
        record->allocate_pool(allocator);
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
        // Class names are lower case, so the case-sensitive checksum of the
        // record is also the case-insensitive one that property lists carry.
        m_classes.add_with_data(record->class_checksum, static_cast<uint8_t>(t));
    }
    uint64_t counts[OBJECT_TYPE_NONE];
    world_type_capacities(m_types, m_type_count, counts);
    const uint64_t capacity = m_type_count != 0 ? counts[0] : 0;
    if (!pools_ok || capacity > WORLD_OBJECT_CAPACITY_MAX || name_capacity > 0xFFFF) {
        return false;
    }
    for (uint32_t t = 0; t < m_type_count; ++t) {
        m_type_capacity[t] = static_cast<uint32_t>(counts[t]);
    }

    m_objects = static_cast<ebn_object**>(allocator->alloc(capacity * sizeof(ebn_object*), alignof(ebn_object*)));
    if (m_objects == nullptr && capacity != 0) {
        return false;
    }
    for (uint32_t t = 1; t < m_type_count; ++t) {
        if (counts[t] == 0) {
            continue;
        }
        world_type_list& list = m_type_lists[t];
        list.indices = static_cast<uint16_t*>(allocator->alloc(counts[t] * sizeof(uint16_t), alignof(uint16_t)));
        if (list.indices == nullptr) {
            return false;
        }
        list.capacity = static_cast<uint32_t>(counts[t]);
        list.count = 0;
    }
    const uint64_t slot_count = capacity * 4;
    auto* const slots =
        static_cast<ebn_object**>(allocator->alloc(slot_count * sizeof(ebn_object*), alignof(ebn_object*)));
    if (slots == nullptr && slot_count != 0) {
        return false;
    }
    m_table.attach_slots(slots, static_cast<uint32_t>(slot_count), false, 0);

    if (name_capacity != 0) {
        m_name_buckets = static_cast<world_name_record**>(
            allocator->alloc(name_capacity * sizeof(world_name_record*), alignof(world_name_record*)));
        m_name_records = static_cast<world_name_record*>(
            allocator->alloc(name_capacity * sizeof(world_name_record), alignof(world_name_record)));
        m_name_free = static_cast<uint16_t*>(allocator->alloc(name_capacity * 4, alignof(uint16_t)));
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

void ebn_world::close()
{
    for (uint32_t i = 0; i < m_object_count; ++i) {
        destroy_object(m_objects[i]);
    }
    world_flush_destroy_list(this);
    m_open = false;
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

bool ebn_world::add_object(ebn_object* object, object_prop_list* list, bool)
{
    if (object->parent_handle != OBJECT_HANDLE_NONE) {
        ebn_object* const parent = object_handle_table_find(&m_table, object->parent_handle, m_table.functor);
        object->parent_handle = OBJECT_HANDLE_NONE;
        if (parent != nullptr) {
            parent->add_child(object);
        }
    }
    object->flags = static_cast<uint8_t>(object->flags & ~OBJECT_FLAG_INACTIVE);
    if (m_name_capacity != 0 && list != nullptr) {
        const char* const wanted = object_prop_list_get_string(list, object_prop_name_key);
        if (wanted != nullptr) {
            const world_name_record* const record = name_find(wanted);
            const ebn_object* const holder = record != nullptr ? record->object : nullptr;
            // A live holder keeps its name; the newcomer stays unnamed.
            const bool held = holder != nullptr && holder != object && (holder->flags & OBJECT_FLAG_INACTIVE) == 0 &&
                              holder->type_id != OBJECT_TYPE_NONE;
            if (!held) {
                set_object_name(object, wanted);
            }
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

// ---- destruction ----

void ebn_world::destroy_ring_add(ebn_object* object)
{
    ebn_object*& head = m_rings[0];
    const bool linked = reasons_of(object) != 0;
    object->list_membership = static_cast<uint8_t>(object->list_membership | WORLD_ACTIVITY_DESTROY);
    if (linked) {
        // Already in the ring for another reason: to the tail, unless it is
        // the walk's cursor or alone there.
        if (object == m_destroy_cursor || object->ring_next == object) {
            return;
        }
        destroy_ring_remove(object);
        object->list_membership = static_cast<uint8_t>(object->list_membership | WORLD_ACTIVITY_DESTROY);
    }
    activity_ring::append(head, object);
}

void ebn_world::destroy_ring_remove(ebn_object* object)
{
    if (object->ring_next != nullptr) {
        activity_ring::unlink(m_rings[0], object);
    }
    object->list_membership = 0;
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
    const bool in_other_ring = reasons_of(object) != 0 && ring_of(object) != 0;
    if (!in_other_ring && (reasons_of(object) & WORLD_ACTIVITY_DESTROY) == 0) {
        destroy_ring_add(object);
    }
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
    destroy_ring_remove(object);
    list_remove(object);
    world_release_object(this, object);
}

void world_flush_destroy_list(ebn_world* world)
{
    if (world == nullptr || world->m_walking) {
        return;
    }
    world->m_walking = true;
    // A pass walks the members the ring had when it began; objects queued
    // while it runs (by a class's clean-up) are taken by the next pass.
    for (;;) {
        ebn_object* const head = world->m_rings[0];
        if (head == nullptr) {
            break;
        }
        uint32_t members = 1;
        for (const ebn_object* o = head->ring_next; o != head; o = o->ring_next) {
            ++members;
        }
        uint32_t removed = 0;
        ebn_object* object = head;
        for (uint32_t i = 0; i < members; ++i) {
            ebn_object* const next = object->ring_next;
            world->m_destroy_cursor = object;
            if ((reasons_of(object) & WORLD_ACTIVITY_DESTROY) != 0) {
                world->remove_object(object);
                ++removed;
            }
            object = next;
        }
        world->m_destroy_cursor = nullptr;
        if (removed == 0) {
            break;
        }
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
        m_name_free[m_name_free_count++] = static_cast<uint16_t>(record - m_name_records);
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
    if ((object->flags & OBJECT_FLAG_INACTIVE) != 0) {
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
    if (object->name != nullptr) {
        drop_name(object);
    }
    if (record == nullptr) {
        if (m_name_free_count == 0) {
            return true;  // no record free: the object stays unnamed
        }
        record = &m_name_records[m_name_free[--m_name_free_count]];
        std::memcpy(record->name, object_name, length + 1);
        record->bucket = static_cast<uint32_t>(string_hash(record->name, static_cast<int>(m_name_capacity)));
        record->prev = nullptr;
        record->next = m_name_buckets[record->bucket];
        if (record->next != nullptr) {
            record->next->prev = record;
        }
        m_name_buckets[record->bucket] = record;
    } else if (record->object != nullptr && record->object->name == record->name) {
        record->object->name = nullptr;  // the former holder loses the text it pointed at
    }
    record->object = object;
    object->name = record->name;
    return true;
}

bool world_set_object_name(ebn_object* object, const char* object_name)
{
    return g_current_world != nullptr && g_current_world->set_object_name(object, object_name);
}
