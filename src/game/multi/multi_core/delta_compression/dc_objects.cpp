#include "game/multi/multi_core/delta_compression/dc_objects.h"

#include <cstring>

#include "game/level/kmz_world.h"
#include "game/multi/multi_core/delta_compression/dc_announce.h"
#include "game/multi/multi_core/delta_compression/dc_history.h"
#include "game/multi/multi_core/delta_compression/dc_ownership.h"
#include "game/multi/multi_core/delta_compression/dc_registration.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/machinima.h"
#include "game/multi/multi_game/multi_wait.h"
#include "game/objects/base_object.h"
#include "game/objects/object_placeholders.h"
#include "lib/jolib/util/containers/intrusive_ring.h"
#include "lib/jolib/util/hash/hash_table.h"
#include "lib/jolib/util/memory/allocator.h"

namespace {

uint32_t mix(uint32_t x)
{
    x *= 4097u;
    x ^= x >> 22;
    x *= 17u;
    x ^= x >> 9;
    x *= 1025u;
    x ^= x >> 2;
    x *= 129u;
    return x;
}

int bucket_of(uint32_t h, int buckets)
{
    return static_cast<int>((h ^ (h >> 12)) % static_cast<uint32_t>(buckets));
}

struct handle_type_pair {
    object_handle key;
    uint8_t type_id;
    bool operator==(const handle_type_pair& other) const { return key == other.key && type_id == other.type_id; }
};

int dc_object_network_hash_func(uint16_t net_id, int buckets)
{
    return bucket_of(mix(net_id), buckets);
}

int dc_object_local_hash_func(handle_type_pair pair, int buckets)
{
    const uint32_t high = static_cast<uint32_t>(pair.key >> 32);
    const uint32_t low = static_cast<uint32_t>(pair.key);
    return bucket_of(mix(high) ^ mix(low ^ pair.type_id), buckets);
}

constexpr uint32_t TABLE_SLOTS = 975;
using net_table = data_hash_table<uint16_t, dc_master_object*, dc_object_network_hash_func, TABLE_SLOTS, uint16_t>;
using local_table =
    data_hash_table<handle_type_pair, dc_master_object*, dc_object_local_hash_func, TABLE_SLOTS, uint16_t>;

// Both arrays come from the engine's pool (dc_register_all_types).
dc_master_object* g_entries = nullptr;
dc_object_state* g_states = nullptr;
dc_master_object* g_free_entries = nullptr;
dc_master_object* g_used_entries = nullptr;
dc_object_state* g_free_states = nullptr;
dc_object_state* g_used_states = nullptr;
net_table g_by_net_id;
local_table g_by_key;
uint32_t g_entry_count = 0;
uint32_t g_entry_high = 0;
object_handle g_applying = OBJECT_HANDLE_NONE;
uint16_t g_net_id_counter = 1;
int32_t g_suspend_count = 0;

constexpr uint32_t INITIAL_UPDATE_AGE_MS = 5000;

using entry_ring = intrusive_ring<dc_master_object, &dc_master_object::next, &dc_master_object::previous>;
using state_ring = intrusive_ring<dc_object_state, &dc_object_state::next, &dc_object_state::previous>;
using entry_state_ring =
    intrusive_ring<dc_object_state, &dc_object_state::entry_next, &dc_object_state::entry_previous>;
using connection_state_ring =
    intrusive_ring<dc_object_state, &dc_object_state::connection_next, &dc_object_state::connection_previous>;

uint16_t take_counter()
{
    const uint16_t value = g_net_id_counter;
    g_net_id_counter = value >= DC_NET_ID_COUNTER_LAST ? 1 : static_cast<uint16_t>(value + 1);
    return value;
}

synced_system* dc_objects_replication_system()
{
    return synced_system_find_by_id(DC_REPLICATION_SYSTEM_ID);
}

multi_connection* dc_objects_local_connection()
{
    return multi_get_local_connection();
}

base_object* object_of(object_handle handle, bool allow_pending)
{
    return static_cast<base_object*>(object_from_handle(handle, OBJECT_TYPE_BASE_OBJECT, allow_pending));
}

bool may_create_while_suspended(uint8_t type_id)
{
    return type_id == 3 || type_id == 14;
}

void reset_pools()
{
    g_free_entries = nullptr;
    g_used_entries = nullptr;
    g_free_states = nullptr;
    g_used_states = nullptr;
    for (uint32_t i = 0; g_entries != nullptr && i < DC_ENTRY_CAPACITY; ++i) {
        g_entries[i] = dc_master_object{};
        entry_ring::append(g_free_entries, &g_entries[i]);
    }
    for (uint32_t i = 0; g_states != nullptr && i < DC_OBJECT_STATE_CAPACITY; ++i) {
        g_states[i] = dc_object_state{};
        state_ring::append(g_free_states, &g_states[i]);
    }
    g_by_net_id.clear();
    g_by_key.clear();
    g_entry_count = 0;
    g_entry_high = 0;
    g_applying = OBJECT_HANDLE_NONE;
}

// The header must reach a peer that was sent it and still owes the next.
bool header_owed(const dc_master_object* entry)
{
    const multi_connection* const local = dc_objects_local_connection();
    const uint8_t local_bit = local != nullptr && local->index < 8 ? static_cast<uint8_t>(1u << local->index) : 0;
    return (entry->header_sent & entry->header_pending & ~local_bit) != 0;
}

bool idle(const dc_master_object* entry)
{
    if (header_owed(entry)) {
        return false;
    }
    const dc_object_state* const first = entry->states;
    for (const dc_object_state* s = first; s != nullptr; s = s->entry_next != first ? s->entry_next : nullptr) {
        if ((s->presence_flags & 1u) != 0) {
            return false;
        }
    }
    return true;
}

// Without a local object state (no replication synced system yet) the key
// is still entered, so lookups work, and a new key replaces the old one.
void bind_key(dc_master_object* entry, dc_object_state* local, object_handle key)
{
    if (local != nullptr) {
        local->presence_flags |= 1u;
    } else if (entry->object_key != OBJECT_HANDLE_NONE && entry->object_key != key) {
        g_by_key.remove(handle_type_pair{entry->object_key, entry->type_id});
    }
    entry->object_key = key;
    const handle_type_pair pair{key, entry->type_id};
    if (g_by_key.find(pair) == local_table::none) {
        g_by_key.add_with_data(pair, entry);
    }
    if (dc_type_registration* const reg = dc_get_type(entry->type_id)) {
        reg->attach(entry);
    }
    entry->header_pending = 0xFF;
}

dc_master_object* create_for_key(object_handle key, uint8_t type_id, uint16_t net_id)
{
    const multi_connection* const local = dc_objects_local_connection();
    const uint8_t controller = local != nullptr ? local->index : DC_CONTROLLER_NONE;
    dc_master_object* const entry = dc_entry_find_or_alloc(net_id, type_id, controller, 0);
    if (entry == nullptr) {
        return nullptr;
    }
    dc_entry_bind(entry, key);
    if (!dc_replication_running() || dc_replication_suspended()) {
        entry->header_pending = 0xFF;
    } else if (machinima_is_recording()) {
        dc_announce_create_all(entry);
    } else {
        dc_queue_create(entry, key);
    }
    return entry;
}

}  // namespace

// ---- pools ----

bool dc_entries_init(v_allocator* pool)
{
    if (g_entries == nullptr && pool != nullptr) {
        g_entries = static_cast<dc_master_object*>(
            pool->alloc(sizeof(dc_master_object) * DC_ENTRY_CAPACITY, alignof(dc_master_object)));
        g_states = g_entries != nullptr
                       ? static_cast<dc_object_state*>(
                             pool->alloc(sizeof(dc_object_state) * DC_OBJECT_STATE_CAPACITY, alignof(dc_object_state)))
                       : nullptr;
        if (g_states == nullptr) {
            if (g_entries != nullptr && pool->supports_free() && !pool->is_stack_pool()) {
                pool->free(g_entries);
            }
            g_entries = nullptr;
        }
    }
    reset_pools();
    return g_entries != nullptr;
}

void dc_entries_release(v_allocator* pool)
{
    reset_pools();
    if (pool != nullptr && pool->supports_free() && !pool->is_stack_pool()) {
        pool->free(g_states);
        pool->free(g_entries);
    }
    g_entries = nullptr;
    g_states = nullptr;
    reset_pools();
}

void dc_entries_shutdown()
{
    for (dc_master_object* entry = dc_first_entry(); entry != nullptr;) {
        dc_master_object* const next = dc_next_entry(entry);
        const object_handle key = entry->object_key;
        dc_entry_detach_object(entry, true);
        if (base_object* const object = object_of(key, true); object != nullptr && object->net_entry == entry) {
            object->net_entry = nullptr;
        }
        entry = next;
    }
    reset_pools();
}

uint32_t dc_entry_count()
{
    return g_entry_count;
}

uint32_t dc_entry_count_high()
{
    return g_entry_high;
}

// ---- lookups ----

dc_master_object* dc_find_by_net_id(uint16_t net_id)
{
    if (net_id == DC_NET_ID_INVALID) {
        return nullptr;
    }
    dc_master_object* const* const found = g_by_net_id.find_data(net_id);
    return found != nullptr ? *found : nullptr;
}

dc_master_object* dc_find_by_handle(object_handle key, uint8_t type_id)
{
    if (key == OBJECT_HANDLE_NONE) {
        return nullptr;
    }
    dc_master_object* const* const found = g_by_key.find_data(handle_type_pair{key, type_id});
    return found != nullptr ? *found : nullptr;
}

dc_master_object* dc_first_entry()
{
    return g_used_entries;
}

dc_master_object* dc_next_entry(const dc_master_object* entry)
{
    return entry != nullptr && entry->next != g_used_entries ? entry->next : nullptr;
}

dc_object_state* dc_entry_state_for(const dc_master_object* entry, uint8_t connection_index)
{
    if (entry == nullptr) {
        return nullptr;
    }
    dc_object_state* const first = entry->states;
    for (dc_object_state* s = first; s != nullptr; s = s->entry_next != first ? s->entry_next : nullptr) {
        if (s->connection != nullptr && s->connection->index == connection_index) {
            return s;
        }
    }
    return nullptr;
}

dc_object_state* dc_entry_local_state(const dc_master_object* entry)
{
    const multi_connection* const local = dc_objects_local_connection();
    if (entry == nullptr || local == nullptr) {
        return nullptr;
    }
    dc_object_state* const first = entry->states;
    for (dc_object_state* s = first; s != nullptr; s = s->entry_next != first ? s->entry_next : nullptr) {
        if (s->connection == local) {
            return s;
        }
    }
    return nullptr;
}

bool dc_entry_is_bound(const dc_master_object* entry)
{
    const dc_object_state* const local = dc_entry_local_state(entry);
    return local != nullptr && (local->presence_flags & 1u) != 0;
}

multi_connection* dc_owner_connection(const dc_master_object* entry)
{
    multi_session* const session = multi_session_get_current();
    if (entry == nullptr || session == nullptr || entry->controller_index == DC_CONTROLLER_NONE) {
        return nullptr;
    }
    return multi_session_find_member(session, entry->controller_index);
}

bool dc_is_applying(object_handle handle)
{
    return handle != OBJECT_HANDLE_NONE && handle == g_applying;
}

void dc_set_applying(object_handle handle)
{
    g_applying = handle;
}

bool dc_entry_in_handover(const dc_master_object* entry)
{
    return entry != nullptr && (entry->flags & DC_ENTRY_IN_HANDOVER) != 0;
}

bool dc_entry_held(const dc_master_object* entry)
{
    return entry == nullptr || entry->holds > 0;
}

bool dc_replication_exists()
{
    return dc_objects_replication_system() != nullptr;
}

bool dc_replication_running()
{
    const synced_system* const system = dc_objects_replication_system();
    const multi_connection* const local = dc_objects_local_connection();
    if (system == nullptr || local == nullptr || !synced_system_member_started(system, local)) {
        return false;
    }
    const uint8_t value = synced_system_member_value(system, local);
    return static_cast<int8_t>(value) > 1;
}

bool dc_entry_owned_locally(const dc_master_object* entry, bool ignore_holds)
{
    if (machinima_is_playing()) {
        return false;
    }
    if (entry->controller_index == DC_CONTROLLER_NONE) {
        return true;
    }
    if (!ignore_holds && entry->holds > 0) {
        return true;
    }
    if (!dc_replication_exists()) {
        return true;
    }
    const multi_connection* const local = dc_objects_local_connection();
    return local != nullptr && entry->controller_index == local->index;
}

// ---- records ----

dc_object_state* dc_object_state_create(dc_master_object* entry, multi_connection* connection, uint32_t time)
{
    dc_object_state* const state = g_free_states;
    if (state == nullptr || entry == nullptr) {
        return nullptr;
    }
    state_ring::unlink(g_free_states, state);
    *state = dc_object_state{};
    state->ack_time = time;
    state->last_update_time = time;
    state->ack_id = 255;
    state->entry = entry;
    state->connection = connection;
    entry_state_ring::append(entry->states, state);
    if (connection != nullptr) {
        connection_state_ring::append(connection->object_states, state);
    }
    state_ring::append(g_used_states, state);
    return state;
}

void dc_object_state_free(dc_object_state* state)
{
    if (state == nullptr || state->entry == nullptr) {
        return;
    }
    dc_history_clear(state);
    entry_state_ring::unlink(state->entry->states, state);
    if (state->connection != nullptr) {
        connection_state_ring::unlink(state->connection->object_states, state);
    }
    state_ring::unlink(g_used_states, state);
    *state = dc_object_state{};
    state_ring::append(g_free_states, state);
}

dc_master_object* dc_entry_alloc(uint16_t net_id, uint8_t type_id)
{
    if (dc_get_type(type_id) == nullptr || net_id == DC_NET_ID_INVALID) {
        return nullptr;
    }
    if (g_free_entries == nullptr) {
        dc_purge_entries();
    }
    dc_master_object* const entry = g_free_entries;
    if (entry == nullptr) {
        return nullptr;
    }
    entry_ring::unlink(g_free_entries, entry);
    *entry = dc_master_object{};
    entry->net_id = net_id;
    entry->type_id = type_id;
    entry->controller_index = DC_CONTROLLER_NONE;
    entry->in_use = true;
    // Object states for every member of the replication synced system, aged
    // so that the object is due for an update at once.
    const synced_system* const system = dc_objects_replication_system();
    const multi_session* const session = multi_session_get_current();
    if (system != nullptr && session != nullptr && session->ring != nullptr) {
        const uint32_t time = multi_get_session_time() - INITIAL_UPDATE_AGE_MS;
        multi_connection* const first = session->ring;
        for (multi_connection* c = first; c != nullptr; c = c->ring_next != first ? c->ring_next : nullptr) {
            if (synced_system_member_started(system, c)) {
                dc_object_state_create(entry, c, time);
            }
        }
    }
    entry_ring::append(g_used_entries, entry);
    g_by_net_id.add_with_data(net_id, entry);
    entry->header_pending = 0xFF;
    ++g_entry_count;
    if (g_entry_count > g_entry_high) {
        g_entry_high = g_entry_count;
    }
    return entry;
}

dc_master_object* dc_entry_find_or_alloc(uint16_t net_id, uint8_t type_id, uint8_t controller, uint8_t epoch)
{
    dc_master_object* entry = dc_find_by_net_id(net_id);
    if (entry == nullptr) {
        entry = dc_entry_alloc(net_id, type_id);
    }
    if (entry != nullptr) {
        entry->controller_index = controller;
        entry->epoch = epoch;
    }
    return entry;
}

void dc_entry_bind(dc_master_object* entry, object_handle key)
{
    if (entry == nullptr || key == OBJECT_HANDLE_NONE) {
        return;
    }
    dc_object_state* const local = dc_entry_local_state(entry);
    if (local != nullptr && (local->presence_flags & 1u) != 0) {
        return;
    }
    bind_key(entry, local, key);
}

void dc_entry_bind_handle(dc_master_object* entry, object_handle handle)
{
    if (entry == nullptr) {
        return;
    }
    multi_wait_signal(DC_EVENT_ENTRY_CREATED, entry);
    dc_entry_bind(entry, handle);
}

dc_master_object* dc_create_entry_with_id(object_handle key, uint8_t type_id, uint16_t net_id)
{
    return create_for_key(key, type_id, net_id);
}

dc_master_object* dc_create_entry_announced(object_handle key, uint8_t type_id)
{
    const multi_connection* const local = dc_objects_local_connection();
    if (local == nullptr || key == OBJECT_HANDLE_NONE) {
        return nullptr;
    }
    const uint16_t net_id = dc_net_id_alloc(local->index);
    dc_master_object* const entry =
        net_id != DC_NET_ID_INVALID ? dc_entry_find_or_alloc(net_id, type_id, local->index, 0) : nullptr;
    if (entry == nullptr) {
        return nullptr;
    }
    dc_object_state* const own = dc_entry_local_state(entry);
    if (own == nullptr || (own->presence_flags & 1u) == 0) {
        bind_key(entry, own, key);
    }
    if (dc_replication_running() && !dc_replication_suspended()) {
        dc_announce_create_all(entry);
    } else {
        entry->header_pending = 0xFF;
    }
    return entry;
}

dc_master_object* dc_create_entry(object_handle key, uint8_t type_id)
{
    const multi_connection* const local = dc_objects_local_connection();
    if (local == nullptr) {
        return nullptr;
    }
    return create_for_key(key, type_id, dc_net_id_alloc(local->index));
}

bool dc_entry_release_if_idle(dc_master_object* entry)
{
    if (entry == nullptr || !entry->in_use || !idle(entry)) {
        return false;
    }
    dc_entry_free(entry);
    return true;
}

void dc_entry_detach_object(dc_master_object* entry, bool destroy)
{
    if (entry == nullptr || !entry->in_use) {
        return;
    }
    dc_object_state* const local = dc_entry_local_state(entry);
    const bool bound = local != nullptr ? (local->presence_flags & 1u) != 0 : entry->object_key != OBJECT_HANDLE_NONE;
    if (!bound) {
        return;
    }
    if (dc_type_registration* const reg = dc_get_type(entry->type_id)) {
        reg->detach(entry);
    }
    g_by_key.remove(handle_type_pair{entry->object_key, entry->type_id});
    if (local != nullptr) {
        local->presence_flags &= static_cast<uint8_t>(~1u);
    }
    // The controller tells the peers at once; anyone else through its next
    // header.
    if (dc_entry_owned_locally(entry)) {
        dc_send_detach(entry, destroy);
    } else {
        entry->header_pending = 0xFF;
    }
    entry->object_key = OBJECT_HANDLE_NONE;
    dc_entry_release_if_idle(entry);
}

void dc_entry_free(dc_master_object* entry)
{
    if (entry == nullptr || !entry->in_use) {
        return;
    }
    multi_wait_signal(DC_EVENT_ENTRY_FREED, entry);
    while (entry->states != nullptr) {
        dc_object_state_free(entry->states);
    }
    if (entry->object_key != OBJECT_HANDLE_NONE) {
        g_by_key.remove(handle_type_pair{entry->object_key, entry->type_id});
    }
    entry_ring::unlink(g_used_entries, entry);
    g_by_net_id.remove(entry->net_id);
    *entry = dc_master_object{};
    entry_ring::append(g_free_entries, entry);
    --g_entry_count;
}

void dc_purge_entries()
{
    for (dc_master_object* entry = dc_first_entry(); entry != nullptr;) {
        dc_master_object* const next = dc_next_entry(entry);
        dc_entry_release_if_idle(entry);
        entry = next;
    }
}

// ---- the program's calls ----

bool object_is_owned_locally(const base_object* object, bool ignore_holds)
{
    if (object == nullptr || object->net_entry == nullptr) {
        return true;
    }
    return dc_entry_owned_locally(object->net_entry, ignore_holds);
}

bool handle_is_owned_locally(object_handle handle, bool ignore_holds)
{
    return object_is_owned_locally(object_of(handle, true), ignore_holds);
}

multi_connection* object_get_owner_connection(const base_object* object)
{
    if (!dc_replication_exists()) {
        return nullptr;
    }
    if (object == nullptr || object->net_entry == nullptr) {
        return dc_objects_local_connection();
    }
    return dc_owner_connection(object->net_entry);
}

multi_connection* handle_get_owner_connection(object_handle handle)
{
    return object_get_owner_connection(object_of(handle, true));
}

uint8_t object_get_owner_index(const base_object* object)
{
    if (object != nullptr && object->net_entry != nullptr) {
        return object->net_entry->controller_index;
    }
    const multi_connection* const local = dc_objects_local_connection();
    return dc_replication_exists() && local != nullptr ? local->index : DC_CONTROLLER_NONE;
}

uint16_t* object_get_net_id(uint16_t* out, const base_object* object)
{
    if (out != nullptr) {
        *out = object != nullptr && object->net_entry != nullptr ? object->net_entry->net_id : DC_NET_ID_INVALID;
    }
    return out;
}

uint16_t* handle_get_net_id(uint16_t* out, object_handle handle)
{
    return object_get_net_id(out, object_of(handle, true));
}

object_handle object_from_net_id(uint16_t net_id)
{
    const dc_master_object* const entry = dc_find_by_net_id(net_id);
    return entry != nullptr ? entry->object_key : OBJECT_HANDLE_NONE;
}

base_object* base_object_from_net_id(uint16_t net_id)
{
    const object_handle key = object_from_net_id(net_id);
    return key != OBJECT_HANDLE_NONE ? object_of(key, true) : nullptr;
}

bool object_is_replicated(const base_object* object)
{
    return object != nullptr && object->net_entry != nullptr;
}

bool handle_is_replicated(object_handle handle)
{
    return object_is_replicated(object_of(handle, true));
}

dc_master_object* object_create_net_entry(uint8_t type_id, base_object* object)
{
    if (object == nullptr) {
        return nullptr;
    }
    if (object->net_entry != nullptr) {
        return object->net_entry;
    }
    if (!dc_replication_exists() || (!may_create_while_suspended(type_id) && dc_replication_suspended())) {
        return nullptr;
    }
    dc_master_object* const entry = dc_create_entry(object->handle, type_id);
    if (entry != nullptr) {
        object->net_entry = entry;
        multi_wait_signal(DC_EVENT_ENTRY_CREATED, entry);
    }
    return entry;
}

dc_master_object* object_create_net_entry_with_id(uint8_t type_id, base_object* object, uint16_t net_id)
{
    if (object == nullptr || object->net_entry != nullptr) {
        return nullptr;
    }
    dc_master_object* const entry = dc_create_entry_with_id(object->handle, type_id, net_id);
    object->net_entry = entry;
    return entry;
}

namespace {

void detach_object_entry(base_object* object, bool destroy)
{
    if (object == nullptr || object->net_entry == nullptr) {
        return;
    }
    dc_master_object* const entry = object->net_entry;
    object->net_entry = nullptr;
    multi_wait_signal(DC_EVENT_ENTRY_FREED, entry);
    dc_entry_detach_object(entry, destroy);
}

}  // namespace

void object_release_net_entry(base_object* object)
{
    detach_object_entry(object, true);
}

void object_detach_net_entry(base_object* object)
{
    detach_object_entry(object, false);
}

void dc_entry_detach(dc_master_object* entry)
{
    if (entry == nullptr) {
        return;
    }
    multi_wait_signal(DC_EVENT_ENTRY_FREED, entry);
    dc_entry_detach_object(entry, false);
}

void script_object_bind_net_entry(uint8_t type_id, base_object* object, bool create)
{
    if (object == nullptr) {
        return;
    }
    if (dc_master_object* const entry = dc_find_by_handle(object->handle, type_id)) {
        multi_wait_signal(DC_EVENT_ENTRY_CREATED, entry);
        dc_entry_bind(entry, object->handle);
        object->net_entry = entry;
        return;
    }
    if (create && object->net_entry == nullptr) {
        object_create_net_entry(type_id, object);
    }
}

void dc_entry_rebind(dc_master_object* entry, object_handle key)
{
    if (entry == nullptr || !entry->in_use) {
        return;
    }
    const uint16_t net_id = entry->net_id;
    if (dc_entry_is_bound(entry) && dc_entry_owned_locally(entry)) {
        const bool given = dc_give_control(entry, nullptr);
        dc_entry_detach_object(entry, !given);
        if (!entry->in_use || dc_find_by_net_id(net_id) != entry) {
            return;
        }
    }
    if (entry->object_key != OBJECT_HANDLE_NONE && entry->object_key != key) {
        g_by_key.remove(handle_type_pair{entry->object_key, entry->type_id});
    }
    entry->object_key = key;
    const handle_type_pair pair{key, entry->type_id};
    if (key != OBJECT_HANDLE_NONE && g_by_key.find(pair) == local_table::none) {
        g_by_key.add_with_data(pair, entry);
    }
    entry->header_pending = 0xFF;
}

void dc_release_remote_object(base_object* object)
{
    if (object == nullptr) {
        return;
    }
    if (((object->handle >> 32) & 0xFFFFu) == 0) {
        world_destroy_object(object, true);
        return;
    }
    detach_object_entry(object, false);
}

void human_hold_local_control(human* h)
{
    auto* const object = static_cast<base_object*>(h);
    if (object != nullptr && object->net_entry != nullptr) {
        ++object->net_entry->holds;
    }
}

void human_release_local_control(human* h)
{
    auto* const object = static_cast<base_object*>(h);
    if (object != nullptr && object->net_entry != nullptr && object->net_entry->holds > 0) {
        --object->net_entry->holds;
    }
}

bool human_has_local_control(const human* h)
{
    const auto* const object = static_cast<const base_object*>(h);
    return object != nullptr && dc_entry_held(object->net_entry);
}

// ---- net ids ----

uint16_t dc_net_id_alloc(uint8_t index)
{
    if (index >= 16) {
        return DC_NET_ID_INVALID;
    }
    const uint16_t high = static_cast<uint16_t>(index << 12);
    const uint16_t start = g_net_id_counter;
    for (;;) {
        uint16_t id = static_cast<uint16_t>(high | take_counter());
        if (machinima_is_playing() && id == machinima_reserved_net_id()) {
            id = static_cast<uint16_t>(high | g_net_id_counter);
        }
        if (dc_find_by_net_id(id) == nullptr) {
            return id;
        }
        if (g_net_id_counter == start) {
            return DC_NET_ID_INVALID;
        }
    }
}

void dc_net_id_set_counter(uint16_t value)
{
    g_net_id_counter = value >= 1 && value <= DC_NET_ID_COUNTER_LAST ? value : 1;
}

// ---- suspension ----

bool dc_replication_suspended()
{
    return g_suspend_count > 0;
}

int32_t dc_suspend_count()
{
    return g_suspend_count;
}

void dc_set_suspend_count(int32_t count)
{
    g_suspend_count = count;
}

void dc_entry_set_net_id(dc_master_object* entry, uint16_t net_id)
{
    if (entry == nullptr || !entry->in_use || net_id == DC_NET_ID_INVALID || dc_find_by_net_id(net_id) != nullptr) {
        return;
    }
    g_by_net_id.remove(entry->net_id);
    entry->net_id = net_id;
    g_by_net_id.add_with_data(net_id, entry);
}
