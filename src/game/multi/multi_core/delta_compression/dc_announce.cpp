#include "game/multi/multi_core/delta_compression/dc_announce.h"

#include <cstring>

#include "game/interface/load_thread.h"
#include "game/multi/multi_core/bitstream.h"
#include "game/multi/multi_core/delta_compression/dc_baseline.h"
#include "game/multi/multi_core/delta_compression/dc_history.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/delta_compression/dc_ownership.h"
#include "game/multi/multi_core/delta_compression/dc_registration.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/machinima.h"
#include "game/multi/multi_game/multi_wait.h"
#include "game/objects/base_object.h"
#include "lib/gamelib/world/object_table.h"
#include "lib/jolib/util/containers/llp_allocator.h"

namespace {

// The records are taken once, at start-up; only take and return lock.
llp_allocator<dc_delayed_event> g_events("delayed object events", "delta_comp", DC_DELAYED_EVENTS, nullptr, false,
                                         false);

// A copy a played-back clip removed: it goes once it has shown its last
// baseline. Storage comes with the "multiplayer" group, like the waits.
struct dc_delayed_destruction {
    uint16_t net_id;
};
llp_allocator<dc_delayed_destruction> g_destructions("delayed_destruction_event_data", "multiplayer",
                                                     DC_DELAYED_DESTRUCTIONS, nullptr, true, false,
                                                     multi_allocator_source());
constexpr uint32_t DESTRUCTION_WAIT_MS = 500;  // lets a full wait pool end one early
constexpr uint32_t DESTRUCTION_LINGER_MS = 100;

synced_system* g_system = nullptr;  // the replication synced system dc_start joined
multi_session* g_session = nullptr;
uint8_t g_generation = 0;
bool g_hello_pending = false;
uint16_t g_awaited = 0;  // connection indexes whose hello reply is awaited
uint8_t g_tick = 2;
bool g_in_remote_create = false;

constexpr uint32_t MEMBER_STARTED_AGE_MS = 2000;
constexpr uint32_t HEADER_BYTES = 5;       // with its bit, at most a bit byte more than its 4 whole bytes
constexpr uint32_t RUPDATE_MIN_BITS = 40;  // room a header needs, as the walk tests it
constexpr uint32_t REPLICATION_EVENTS = SYNCED_EVENT_VALUE | SYNCED_EVENT_STARTED | SYNCED_EVENT_STOPPED;

synced_system* replication_system()
{
    return synced_system_find_by_id(DC_REPLICATION_SYSTEM_ID);
}

uint8_t bit_of(uint8_t index)
{
    return index < 8 ? static_cast<uint8_t>(1u << index) : 0;
}

multi_connection* local_connection()
{
    return multi_get_local_connection();
}

// Ends when the entry is gone, or when its copy has shown its newest
// baseline (or has none) for the linger time, which releases it first.
int destruction_poll(uint32_t, void*, uint64_t user_data)
{
    const auto* const d = reinterpret_cast<const dc_delayed_destruction*>(static_cast<uintptr_t>(user_data));
    dc_master_object* const entry = dc_find_by_net_id(d->net_id);
    if (entry == nullptr) {
        return 1;
    }
    const dc_object_state* const own = dc_entry_local_state(entry);
    const dc_baseline* const newest = own != nullptr ? own->history : nullptr;
    if (newest != nullptr) {
        const auto age = static_cast<int32_t>(multi_get_session_time() - newest->time);
        if (age < static_cast<int32_t>(dc_interpolation_delay() + DESTRUCTION_LINGER_MS)) {
            return 0;
        }
    }
    if (dc_type_registration* const reg = dc_get_type(entry->type_id)) {
        reg->release_remote(entry);
    }
    return 1;
}

void destruction_done(uint64_t user_data)
{
    g_destructions.give_back(reinterpret_cast<dc_delayed_destruction*>(static_cast<uintptr_t>(user_data)));
}

void delay_destruction(uint16_t net_id)
{
    dc_delayed_destruction* const d = g_destructions.take();
    if (d == nullptr) {
        return;
    }
    d->net_id = net_id;
    if (!multi_wait_add(destruction_poll, destruction_done, reinterpret_cast<uintptr_t>(d),
                        MULTI_WAIT_IMMEDIATE | MULTI_WAIT_GAMEPLAY_PASS, DESTRUCTION_WAIT_MS)) {
        g_destructions.give_back(d);
    }
}

// The next connection of the session's ring, null past the last.
multi_connection* ring_next(const multi_session* session, const multi_connection* c)
{
    return session != nullptr ? multi_session_ring_next(session, c) : nullptr;
}

bool started(const synced_system* system, const multi_connection* c)
{
    return system != nullptr && c != nullptr && synced_system_member_started(system, c);
}

// A message from a member of the replication session that started it, while
// this machine has started it too.
bool accepted_sender(const synced_system* system, const multi_connection* from)
{
    return system != nullptr && from != nullptr && from->session == system->session && started(system, from) &&
           started(system, local_connection());
}

multi_connection* sender_of(multi_sender* sender)
{
    return sender != nullptr ? sender->connection : nullptr;
}

bool in_pending_list(const multi_connection* c, object_handle key)
{
    return key != OBJECT_HANDLE_NONE && multi_connection_has_object(c, key);
}

// Removes the handle from the connection's pending-create list (the last
// one takes its place); true when it was there.
bool remove_pending(multi_connection* c, object_handle key)
{
    const uint32_t n =
        c->objects_awaiting_count < MULTI_OBJECTS_AWAITING ? c->objects_awaiting_count : MULTI_OBJECTS_AWAITING;
    for (uint32_t i = 0; i < n; ++i) {
        if (c->objects_awaiting[i] == key) {
            c->objects_awaiting[i] = c->objects_awaiting[n - 1];
            c->objects_awaiting_count = n - 1;
            return true;
        }
    }
    return false;
}

void set_create_bit(dc_master_object* entry, const multi_connection* c)
{
    if (dc_object_state* const s = dc_entry_state_for(entry, c->index)) {
        s->create_flags |= 1u;
    }
}

void send_create_to(dc_master_object* entry, multi_connection* c)
{
    multi_packet message;
    if (!multi_packet_begin(&message, DC_MSG_CREATE)) {
        return;
    }
    dc_write_create(&message, entry);
    multi_packet_send(&message, c);
    set_create_bit(entry, c);
}

bool may_announce_to(const multi_connection* c)
{
    return machinima_is_recording() || dc_connection_ready(c);
}

// The entry the handle of a pending-create list names: the object's entry
// for game objects, else the first registration without object keys that
// has an entry for it.
dc_master_object* entry_of_handle(object_handle key)
{
    if (auto* const object = static_cast<base_object*>(object_from_handle(key, OBJECT_TYPE_BASE_OBJECT, true))) {
        return object->net_entry;
    }
    for (uint32_t id = 0; id < DC_TYPE_COUNT; ++id) {
        const dc_type_registration* const reg = dc_get_type(id);
        if (reg != nullptr && !reg->object_keys) {
            if (dc_master_object* const e = dc_find_by_handle(key, static_cast<uint8_t>(id))) {
                return e;
            }
        }
    }
    return nullptr;
}

// ---- delayed events ----

dc_delayed_event* find_delayed(uint8_t sender, uint16_t net_id, uint8_t type_id, uint32_t kinds)
{
    using record = llp_allocator<dc_delayed_event>::record;
    record* const first = g_events.used_ring;
    for (record* r = first; r != nullptr; r = r->next != first ? r->next : nullptr) {
        const dc_delayed_event& e = r->payload;
        if (e.sender == sender && e.net_id == net_id && e.type_id == type_id && (kinds >> e.kind & 1u) != 0) {
            return &r->payload;
        }
    }
    return nullptr;
}

void delayed_done(uint64_t user_data)
{
    g_events.give_back(reinterpret_cast<dc_delayed_event*>(static_cast<uintptr_t>(user_data)));
}

void cancel_delayed(dc_delayed_event* e)
{
    multi_wait_cancel_user(reinterpret_cast<uintptr_t>(e));
}

// A reader over the record's payload.
void payload_reader(multi_packet* reader, dc_delayed_event* e)
{
    multi_packet_init_reader(reader, e->payload, e->length, e->length);
}

int retry_create(dc_delayed_event* e, multi_connection* from)
{
    multi_packet reader;
    payload_reader(&reader, e);
    g_in_remote_create = true;
    uint32_t time = 0;
    bitstream_read_bytes(&reader.stream, &time, 4);
    dc_master_object* const entry = dc_apply_header(&reader, from, true);
    dc_type_registration* const reg = entry != nullptr ? dc_get_type(entry->type_id) : nullptr;
    // A header that names nothing that can exist here never will: the wait
    // ends instead of holding its records for ever.
    if (reg == nullptr) {
        g_in_remote_create = false;
        return 1;
    }
    const bool created = reg->read_create(&reader, entry);
    g_in_remote_create = false;
    if (created) {
        entry->create_time = time;
        return 1;
    }
    ++e->retries;
    return 0;
}

// ---- the replication synced system's events ----

void on_replication_event(synced_system* system, uint32_t event, multi_connection* member, void*)
{
    if (member == nullptr) {
        return;
    }
    if (event == SYNCED_EVENT_STARTED) {
        dc_member_started(member);
    } else if (event == SYNCED_EVENT_VALUE) {
        if (static_cast<int8_t>(synced_system_member_value(system, member)) > 1) {
            dc_member_ready(member);
        }
    } else if (event == SYNCED_EVENT_STOPPED) {
        if (g_hello_pending) {
            g_awaited = static_cast<uint16_t>(g_awaited & ~(member->index < 16 ? 1u << member->index : 0u));
        }
        dc_member_stopped(member);
    }
}

void send_hello(multi_connection* to, bool reply, uint8_t generation)
{
    multi_packet message;
    if (!multi_packet_begin(&message, DC_MSG_HELLO)) {
        return;
    }
    bitstream* const stream = &message.stream;
    const uint8_t flag = reply ? 1 : 0;
    bitstream_write_bits(stream, &flag, 1);
    bitstream_write_bytes(stream, &generation, 1);
    if (reply) {
        uint8_t* const count = bitstream_write_bytes(stream, "\0", 1);
        for (dc_master_object* e = dc_first_entry(); e != nullptr && count != nullptr; e = dc_next_entry(e)) {
            if ((e->net_id >> 12) != to->index || !dc_entry_owned_locally(e) || *count == 255 ||
                bitstream_free_bytes(stream) < HEADER_BYTES) {
                continue;
            }
            dc_write_header(&message, e);
            ++*count;
            e->header_pending = static_cast<uint8_t>(e->header_pending & ~bit_of(to->index));
            e->header_sent |= bit_of(to->index);
        }
    }
    multi_packet_send(&message, to);
}

}  // namespace

// ---- life of replication ----

void dc_start(multi_session* session, uint8_t synced_system_id)
{
    g_hello_pending = false;
    if (g_system != nullptr || session == nullptr) {
        return;
    }
    synced_system* const system = synced_system_find_or_create_by_id(synced_system_id, session, false);
    if (system == nullptr) {
        return;
    }
    g_system = system;
    synced_system_add_callback(system, on_replication_event, nullptr, REPLICATION_EVENTS);
    for (multi_connection* c = ring_next(session, nullptr); c != nullptr; c = ring_next(session, c)) {
        if (started(system, c)) {
            dc_member_started(c);
        }
    }
    synced_system_start(system, 0);
    ++g_generation;
    g_awaited = 0;
    for (multi_connection* c = ring_next(session, nullptr); c != nullptr; c = ring_next(session, c)) {
        if (c->local == 0 && c->index < 16) {
            g_awaited = static_cast<uint16_t>(g_awaited | 1u << c->index);
        }
    }
    g_session = session;
    g_hello_pending = true;
    for (multi_connection* c = ring_next(session, nullptr); c != nullptr; c = ring_next(session, c)) {
        if (c->local == 0) {
            send_hello(c, false, g_generation);
        }
    }
}

bool dc_hello_complete()
{
    if (!g_hello_pending) {
        return true;
    }
    if (g_awaited != 0) {
        return false;
    }
    g_hello_pending = false;
    synced_system_set_state(g_system, 1);
    return true;
}

void dc_stop()
{
    if (g_hello_pending) {
        g_hello_pending = false;
    }
    g_session = nullptr;
    synced_system* const system = g_system;
    g_system = nullptr;
    synced_system_reset(system);
}

void dc_tick()
{
    synced_system* const system = replication_system();
    const multi_connection* const local = local_connection();
    if (!started(system, local) || static_cast<int8_t>(synced_system_member_value(system, local)) < 1) {
        return;
    }
    synced_system_set_state(system, static_cast<int8_t>(g_tick));
    ++g_tick;
    if (static_cast<int8_t>(g_tick) <= 1) {
        g_tick = 2;
    }
}

bool dc_connection_ready(const multi_connection* connection)
{
    const synced_system* const system = replication_system();
    return started(system, connection) && static_cast<int8_t>(synced_system_member_value(system, connection)) > 1;
}

// ---- suspension ----

void dc_suspend_begin()
{
    dc_set_suspend_count(dc_suspend_count() + 1);
}

void dc_suspend_end()
{
    dc_set_suspend_count(dc_suspend_count() - 1);
    if (dc_suspend_count() != 0 || !dc_replication_running()) {
        return;
    }
    const synced_system* const system = replication_system();
    const bool recording = machinima_is_recording();
    for (dc_master_object* e = dc_first_entry(); e != nullptr; e = dc_next_entry(e)) {
        if (machinima_is_playing() || !dc_entry_owned_locally(e) || !dc_entry_is_bound(e) || !dc_entry_object_live(e)) {
            continue;
        }
        for (multi_connection* c = ring_next(system->session, nullptr); c != nullptr;
             c = ring_next(system->session, c)) {
            const dc_object_state* const s = dc_entry_state_for(e, c->index);
            if (c->local != 0 || s == nullptr || (s->create_flags & 1u) != 0 || in_pending_list(c, e->object_key) ||
                !(recording || dc_connection_ready(c))) {
                continue;
            }
            send_create_to(e, c);
        }
    }
}

bool dc_is_suspended()
{
    return replication_system() == nullptr || dc_suspend_count() != 0;
}

bool dc_in_remote_create()
{
    return g_in_remote_create;
}

// ---- members ----

void dc_member_started(multi_connection* member)
{
    if (member == nullptr) {
        return;
    }
    const uint32_t time = multi_get_session_time() - MEMBER_STARTED_AGE_MS;
    for (dc_master_object* e = dc_first_entry(); e != nullptr; e = dc_next_entry(e)) {
        if (dc_entry_state_for(e, member->index) == nullptr) {
            dc_object_state_create(e, member, time);
        }
    }
}

void dc_member_ready(multi_connection* member)
{
    if (member == nullptr || machinima_is_playing() || dc_is_suspended() ||
        (member->local == 0 && !dc_replication_running())) {
        return;
    }
    for (dc_master_object* e = dc_first_entry(); e != nullptr; e = dc_next_entry(e)) {
        if (dc_entry_owned_locally(e) && dc_entry_is_bound(e) && dc_entry_object_live(e)) {
            dc_announce_create_all(e);
        }
    }
    member->objects_awaiting_count = 0;
}

void dc_member_stopped(multi_connection* member)
{
    multi_connection* const local = local_connection();
    if (member == nullptr || local == nullptr) {
        return;
    }
    const uint16_t spared = machinima_is_playing() ? machinima_reserved_net_id() : DC_NET_ID_INVALID;
    if (member == local) {
        for (dc_master_object* e = dc_first_entry(); e != nullptr;) {
            dc_master_object* const next = dc_next_entry(e);
            if (e->net_id != spared || spared == DC_NET_ID_INVALID) {
                dc_entry_detach_object(e, true);
            }
            e = next;
        }
        for (dc_master_object* e = dc_first_entry(); e != nullptr;) {
            dc_master_object* const next = dc_next_entry(e);
            if (e->net_id != spared || spared == DC_NET_ID_INVALID) {
                dc_entry_free(e);
            }
            e = next;
        }
        multi_wait_cancel_named(DC_WAIT_CREATE);
        return;
    }
    // 1. Its object states go, with their baselines.
    while (member->object_states != nullptr) {
        dc_object_state* const s = member->object_states;
        dc_master_object* const entry = s->entry;
        dc_object_state_free(s);
        dc_entry_release_if_idle(entry);
    }
    // 2. Its delayed events end; an entry one of them names is detached.
    for (;;) {
        using record = llp_allocator<dc_delayed_event>::record;
        dc_delayed_event* found = nullptr;
        record* const first = g_events.used_ring;
        for (record* r = first; r != nullptr; r = r->next != first ? r->next : nullptr) {
            if (r->payload.sender == member->index) {
                found = &r->payload;
                break;
            }
        }
        if (found == nullptr) {
            break;
        }
        const uint16_t net_id = found->net_id;
        const uint8_t type_id = found->type_id;
        cancel_delayed(found);
        if (find_delayed(member->index, net_id, type_id, 7) == found) {
            // A record without wait (the waits were reset) goes back here.
            g_events.give_back(found);
        }
        dc_entry_detach_object(dc_find_by_net_id(net_id), true);
    }
    // 3.
    multi_wait_cancel_named(DC_WAIT_CREATE);
    // 4. What it had and controlled.
    const uint8_t m = member->index;
    for (dc_master_object* e = dc_first_entry(); e != nullptr;) {
        dc_master_object* const next = dc_next_entry(e);
        e->header_sent = static_cast<uint8_t>(e->header_sent & ~bit_of(m));
        if (dc_object_state* const own = dc_entry_local_state(e)) {
            dc_history_drop_producer(own, m);
        }
        dc_type_registration* const reg = dc_get_type(e->type_id);
        if (e->controller_index == m && dc_entry_is_bound(e) && reg != nullptr) {
            uint8_t target = DC_CONTROLLER_NONE;
            const int32_t action = reg->on_owner_left(e, member, &target);
            if (action == DC_OWNER_LEFT_RELEASE) {
                dc_run_request_callbacks(e, false);
                e->controller_index = local->index;
                reg->release_remote(e);
                e = next;
                continue;
            }
            if (action == DC_OWNER_LEFT_TAKE) {
                dc_take_control(e, static_cast<uint8_t>(e->epoch + 8), nullptr);
                reg->read_handover(e, member, nullptr);
            } else if (action == DC_OWNER_LEFT_HAND_TO) {
                e->epoch = static_cast<uint8_t>(e->epoch + 8);
                dc_give_control(e, multi_session_find_member(member->session, target));
            } else {
                e->controller_index = DC_CONTROLLER_NONE;
            }
            e->header_pending = 0xFF;
        }
        if ((e->net_id >> 12) == m && dc_entry_is_bound(e)) {
            const uint16_t fresh = dc_net_id_alloc(local->index);
            if (fresh != DC_NET_ID_INVALID) {
                dc_entry_set_net_id(e, fresh);
            }
        }
        e = next;
    }
    // 5.
    dc_purge_entries();
}

void dc_clip_cleanup()
{
    multi_connection* const c = local_connection();
    if (c == nullptr) {
        return;
    }
    const uint16_t spared = machinima_reserved_net_id();
    const uint8_t bit = bit_of(c->index);
    for (dc_master_object* e = dc_first_entry(); e != nullptr;) {
        dc_master_object* const next = dc_next_entry(e);
        if (spared != DC_NET_ID_INVALID && e->net_id == spared) {
            e = next;
            continue;
        }
        dc_object_state* const own = dc_entry_local_state(e);
        if (own == nullptr) {
            return;  // the walk ends here, and nothing is purged
        }
        e->header_sent = static_cast<uint8_t>(e->header_sent & ~bit);
        dc_history_drop_producer(own, c->index);
        dc_type_registration* const reg = dc_get_type(e->type_id);
        if (e->controller_index == c->index && dc_entry_is_bound(e) && reg != nullptr) {
            if (((e->object_key >> 32) & 0xFFFFu) != 0) {
                dc_entry_detach_object(e, false);
            } else {
                const uint16_t net_id = e->net_id;
                dc_run_request_callbacks(e, false);
                reg->release_remote(e);
                // The release may have freed the entry.
                if (e->in_use && dc_find_by_net_id(net_id) == e) {
                    e->header_pending = 0xFF;
                }
            }
        }
        e = next;
    }
    dc_purge_entries();
}

// ---- headers ----

void dc_write_header(multi_packet* message, const dc_master_object* entry)
{
    bitstream* const stream = &message->stream;
    const uint8_t present = dc_entry_is_bound(entry) ? 1 : 0;
    bitstream_write_bytes(stream, &entry->net_id, 2);
    bitstream_write_bytes(stream, &entry->type_id, 1);
    bitstream_write_bits(stream, &present, 1);
    bitstream_write_bytes(stream, &entry->controller_index, 1);
    bitstream_write_bytes(stream, &entry->epoch, 1);
}

dc_master_object* dc_apply_header(multi_packet* message, multi_connection* sender, bool destroy)
{
    bitstream* const stream = &message->stream;
    uint16_t net_id = 0;
    uint8_t type_id = 0;
    uint8_t present = 0;
    uint8_t controller = 0;
    uint8_t epoch = 0;
    const multi_connection* const local = local_connection();
    if (!bitstream_read_bytes(stream, &net_id, 2) || !bitstream_read_bytes(stream, &type_id, 1)) {
        return nullptr;
    }
    if (bitstream_remaining_bits(stream) > 0) {
        bitstream_read_bits(stream, &present, 1);
    }
    if (!bitstream_read_bytes(stream, &controller, 1) || !bitstream_read_bytes(stream, &epoch, 1) ||
        sender == nullptr || local == nullptr || net_id == DC_NET_ID_INVALID || dc_get_type(type_id) == nullptr) {
        return nullptr;
    }
    dc_master_object* entry = dc_find_by_net_id(net_id);
    if (entry != nullptr && entry->type_id != type_id) {
        const bool stale = entry->object_key == OBJECT_HANDLE_NONE ||
                           (!dc_entry_is_bound(entry) && dc_find_by_handle(entry->object_key, entry->type_id) == entry);
        if (stale) {
            dc_entry_free(entry);
            entry = nullptr;
        }
    }
    // The controller a peer names: itself or nobody, or for an entry that
    // exists this machine (re-announced holds).
    const bool controller_ok = controller == sender->index || controller == DC_CONTROLLER_NONE ||
                               (entry != nullptr && controller == local->index);
    if (!controller_ok) {
        return nullptr;
    }
    if (entry == nullptr) {
        if (present == 0) {
            return nullptr;
        }
        entry = dc_entry_find_or_alloc(net_id, type_id, controller, epoch);
        if (entry == nullptr) {
            return nullptr;
        }
    }
    if (machinima_is_playing()) {
        if (destroy && present == 0 && dc_entry_is_bound(entry)) {
            delay_destruction(entry->net_id);
        }
        return entry;
    }
    dc_object_state* const theirs = dc_entry_state_for(entry, sender->index);
    if (theirs == nullptr) {
        return entry;
    }
    const bool had = (theirs->presence_flags & 1u) != 0;
    theirs->presence_flags = present;
    if (had && present == 0) {
        if (entry->controller_index != sender->index) {
            dc_entry_release_if_idle(entry);
        } else if (dc_entry_is_bound(entry)) {
            dc_run_request_callbacks(entry, false);
            if (destroy) {
                if (dc_type_registration* const reg = dc_get_type(entry->type_id)) {
                    reg->release_remote(entry);
                }
            } else {
                dc_entry_detach_object(entry, false);
            }
        } else {
            dc_entry_release_if_idle(entry);
        }
    }
    return dc_find_by_net_id(net_id);
}

void dc_send_rupdate(multi_connection* c)
{
    const synced_system* const system = replication_system();
    multi_connection* const local = local_connection();
    if (c == nullptr || !started(system, c) || !started(system, local) || dc_is_suspended()) {
        return;
    }
    multi_packet message;
    if (!multi_packet_begin(&message, DC_MSG_RUPDATE)) {
        return;
    }
    bitstream* const stream = &message.stream;
    const uint8_t value = synced_system_member_value(system, c);
    bitstream_write_bytes(stream, &value, 1);
    uint8_t* const count = bitstream_write_bytes(stream, "\0", 1);
    const uint8_t bit = bit_of(c->index);
    dc_object_state* const first = local->object_states;
    for (dc_object_state* s = first;
         s != nullptr && count != nullptr && *count < 255 && bitstream_free_bits(stream) > RUPDATE_MIN_BITS;) {
        dc_object_state* const next = s->connection_next != first ? s->connection_next : nullptr;
        dc_master_object* const e = s->entry;
        if ((e->header_pending & bit) != 0 && !in_pending_list(c, e->object_key)) {
            dc_write_header(&message, e);
            ++*count;
            e->header_pending = static_cast<uint8_t>(e->header_pending & ~bit);
            e->header_sent |= bit;
            if ((s->presence_flags & 1u) == 0 && dc_entry_release_if_idle(e)) {
                // The walk goes on from the next state; this one is gone.
            }
        }
        s = next;
    }
    if (count != nullptr && *count != 0) {
        multi_packet_send(&message, c);
    } else {
        multi_packet_free(&message);
    }
}

// ---- creation and removal ----

void dc_write_create(multi_packet* message, dc_master_object* entry)
{
    bitstream* const stream = &message->stream;
    const uint32_t time = multi_get_session_time();
    if (bitstream_free_bytes(stream) >= 4) {
        bitstream_write_bytes(stream, &time, 4);
    }
    dc_write_header(message, entry);
    if (dc_type_registration* const reg = dc_get_type(entry->type_id)) {
        reg->write_create(message, entry);
    }
}

void dc_announce_create_all(dc_master_object* entry)
{
    const synced_system* const system = replication_system();
    if (entry == nullptr || system == nullptr) {
        return;
    }
    const bool recording = machinima_is_recording();
    for (multi_connection* c = ring_next(system->session, nullptr); c != nullptr; c = ring_next(system->session, c)) {
        if (recording || (c->local == 0 && dc_connection_ready(c))) {
            send_create_to(entry, c);
        }
    }
}

void dc_queue_create(dc_master_object* entry, object_handle handle)
{
    if (entry == nullptr) {
        return;
    }
    multi_connection* const local = local_connection();
    dc_object_state* const first = entry->states;
    for (dc_object_state* s = first; s != nullptr; s = s->entry_next != first ? s->entry_next : nullptr) {
        multi_connection* const c = s->connection;
        if (c == nullptr || c == local) {
            continue;
        }
        if (c->objects_awaiting_count >= MULTI_OBJECTS_AWAITING) {
            if (dc_connection_ready(c)) {
                send_create_to(entry, c);
            }
        } else {
            c->objects_awaiting[c->objects_awaiting_count++] = handle;
        }
    }
}

void dc_flush_creates(multi_connection* c)
{
    if (c == nullptr || load_thread_active_elsewhere()) {
        return;
    }
    const uint32_t n =
        c->objects_awaiting_count < MULTI_OBJECTS_AWAITING ? c->objects_awaiting_count : MULTI_OBJECTS_AWAITING;
    for (uint32_t i = 0; i < n; ++i) {
        const object_handle key = c->objects_awaiting[i];
        dc_master_object* const entry = entry_of_handle(key);
        if (entry == nullptr) {
            continue;
        }
        const dc_type_registration* const reg = dc_get_type(entry->type_id);
        if (reg != nullptr && reg->object_keys && object_from_handle(key, OBJECT_TYPE_BASE_OBJECT, false) == nullptr) {
            // Still pending: it is never announced, so no dc_detach may go.
            entry->flags |= DC_ENTRY_ANNOUNCED_PENDING;
            continue;
        }
        if (may_announce_to(c)) {
            send_create_to(entry, c);
        }
    }
    c->objects_awaiting_count = 0;
}

void dc_send_detach(dc_master_object* entry, bool destroy)
{
    if (entry == nullptr || (entry->flags & DC_ENTRY_ANNOUNCED_PENDING) != 0) {
        return;
    }
    multi_packet message;
    if (!multi_packet_begin(&message, DC_MSG_DETACH)) {
        return;
    }
    const uint8_t flag = destroy ? 1 : 0;
    bitstream_write_bits(&message.stream, &flag, 1);
    dc_write_header(&message, entry);
    const bool recording = machinima_is_recording();
    dc_object_state* const first = entry->states;
    for (dc_object_state* s = first; s != nullptr; s = s->entry_next != first ? s->entry_next : nullptr) {
        multi_connection* const c = s->connection;
        if (c == nullptr) {
            continue;
        }
        if (!recording && remove_pending(c, entry->object_key)) {
            continue;
        }
        if (recording || (c->local == 0 && dc_connection_ready(c))) {
            s->create_flags &= static_cast<uint8_t>(~1u);
            multi_packet_send(&message, c);
        }
    }
    multi_packet_free(&message);
}

uint32_t dc_count_pending_creates(uint8_t type_id)
{
    using record = llp_allocator<dc_delayed_event>::record;
    uint32_t n = 0;
    record* const first = g_events.used_ring;
    for (record* r = first; r != nullptr; r = r->next != first ? r->next : nullptr) {
        n += r->payload.kind == DC_DELAYED_CREATE && r->payload.type_id == type_id ? 1 : 0;
    }
    return n;
}

bool dc_object_announced_to(multi_connection* connection, void* object_handle_value)
{
    const auto key = static_cast<object_handle>(reinterpret_cast<uintptr_t>(object_handle_value));
    return connection != nullptr && !in_pending_list(connection, key);
}

bool dc_entry_object_live(const dc_master_object* entry)
{
    if (entry == nullptr) {
        return false;
    }
    const dc_type_registration* const reg = dc_get_type(entry->type_id);
    if (reg != nullptr && !reg->object_keys) {
        return entry->object_key != OBJECT_HANDLE_NONE;
    }
    return object_from_handle(entry->object_key, OBJECT_TYPE_BASE_OBJECT, false) != nullptr;
}

// ---- delayed events ----

bool dc_delay_message(multi_packet* message, uint32_t body_start, dc_delayed_kind kind, uint16_t net_id,
                      uint8_t type_id, uint8_t sender, uint32_t wait_mask, const char* name)
{
    const uint32_t end = message->stream.length / 8;
    const uint32_t length = end > body_start ? end - body_start : 0;
    if (length > DC_DELAYED_PAYLOAD_BYTES) {
        return false;
    }
    dc_delayed_event* const e = g_events.take();
    if (e == nullptr) {
        return false;
    }
    e->length = length;
    e->net_id = net_id;
    e->type_id = type_id;
    e->sender = sender;
    e->kind = kind;
    e->retries = 0;
    if (length != 0) {
        std::memcpy(e->payload, message->stream.data + body_start, length);
    }
    if (!multi_wait_add(dc_retry_event, delayed_done, reinterpret_cast<uintptr_t>(e), wait_mask, MULTI_WAIT_NO_TIMEOUT,
                        name)) {
        g_events.give_back(e);
        return false;
    }
    return true;
}

int dc_retry_event(uint32_t event, void* argument, uint64_t user_data)
{
    auto* const e = reinterpret_cast<dc_delayed_event*>(static_cast<uintptr_t>(user_data));
    const multi_connection* const local = local_connection();
    if (local == nullptr || local->index == MULTI_NO_INDEX) {
        return 0;
    }
    if (event == MULTI_WAIT_ENTRY_RELEASED) {
        const auto* const freed = static_cast<const dc_master_object*>(argument);
        return e->kind == DC_DELAYED_TAKE && freed != nullptr && freed->net_id == e->net_id ? 1 : 0;
    }
    const synced_system* const system = replication_system();
    multi_connection* const from = system != nullptr ? multi_session_find_member(system->session, e->sender) : nullptr;
    if (e->kind == DC_DELAYED_CREATE) {
        return from != nullptr ? retry_create(e, from) : 1;
    }
    if (e->kind == DC_DELAYED_TAKE) {
        multi_packet reader;
        payload_reader(&reader, e);
        if (dc_apply_take(e->net_id, e->type_id, &reader, e->retries > DC_TAKE_FORCE_AFTER, e->sender)) {
            return 1;
        }
        ++e->retries;
        return 0;
    }
    return 0;
}

uint32_t dc_delayed_event_count()
{
    return g_events.used_records();
}

uint32_t dc_delayed_destruction_count()
{
    return g_destructions.used_records();
}

// ---- handlers ----

void dc_hello_handler(multi_packet* message, multi_sender* sender)
{
    multi_connection* const from = sender_of(sender);
    const synced_system* const system = replication_system();
    if (from == nullptr || system == nullptr || from->session != system->session) {
        return;
    }
    bitstream* const stream = &message->stream;
    uint8_t reply = 0;
    uint8_t generation = 0;
    bitstream_read_bits(stream, &reply, 1);
    if (!bitstream_read_bytes(stream, &generation, 1)) {
        return;
    }
    if (reply == 0) {
        send_hello(from, true, generation);
        return;
    }
    if (!g_hello_pending || generation != g_generation) {
        return;
    }
    uint8_t count = 0;
    bitstream_read_bytes(stream, &count, 1);
    for (uint32_t i = 0; i < count && bitstream_remaining_bits(stream) > 0; ++i) {
        dc_apply_header(message, from, true);
    }
    if (from->index < 16) {
        g_awaited = static_cast<uint16_t>(g_awaited & ~(1u << from->index));
    }
}

void dc_rupdate_handler(multi_packet* message, multi_sender* sender)
{
    multi_connection* const from = sender_of(sender);
    const synced_system* const system = replication_system();
    if (!accepted_sender(system, from)) {
        return;
    }
    bitstream* const stream = &message->stream;
    uint8_t value = 0;
    uint8_t count = 0;
    if (!bitstream_read_bytes(stream, &value, 1) || !bitstream_read_bytes(stream, &count, 1) ||
        value != synced_system_member_value(system, local_connection())) {
        return;
    }
    for (uint32_t i = 0; i < count && bitstream_remaining_bits(stream) > 0; ++i) {
        dc_apply_header(message, from, true);
    }
}

void dc_create_handler(multi_packet* message, multi_sender* sender)
{
    multi_connection* const from = sender_of(sender);
    const synced_system* const system = replication_system();
    if (!accepted_sender(system, from)) {
        return;
    }
    const uint32_t body = message->stream.read_byte_cursor;
    const bitstream saved = message->stream;
    uint32_t time = 0;
    uint16_t net_id = 0;
    uint8_t type_id = 0;
    const bool whole = bitstream_read_bytes(&message->stream, &time, 4) &&
                       bitstream_read_bytes(&message->stream, &net_id, 2) &&
                       bitstream_read_bytes(&message->stream, &type_id, 1);
    message->stream = saved;
    // What can never be applied here is not kept waiting.
    if (!whole || net_id == DC_NET_ID_INVALID || dc_get_type(type_id) == nullptr) {
        return;
    }
    const uint32_t blockers = 1u << DC_DELAYED_TOMBSTONE | 1u << DC_DELAYED_TAKE;
    if (dc_delayed_event* const waiting = find_delayed(from->index, net_id, type_id, blockers)) {
        cancel_delayed(waiting);
        return;
    }
    dc_delay_message(message, body, DC_DELAYED_CREATE, net_id, type_id, from->index,
                     MULTI_WAIT_IMMEDIATE | MULTI_WAIT_GAMEPLAY_PASS, DC_WAIT_CREATE);
}

void dc_detach_handler(multi_packet* message, multi_sender* sender)
{
    multi_connection* const from = sender_of(sender);
    const synced_system* const system = replication_system();
    if (!accepted_sender(system, from)) {
        return;
    }
    bitstream* const stream = &message->stream;
    uint8_t destroy = 0;
    bitstream_read_bits(stream, &destroy, 1);
    const bitstream header = *stream;
    uint16_t net_id = 0;
    uint8_t type_id = 0;
    if (!bitstream_read_bytes(stream, &net_id, 2) || !bitstream_read_bytes(stream, &type_id, 1) ||
        net_id == DC_NET_ID_INVALID || dc_get_type(type_id) == nullptr) {
        return;
    }
    if (dc_delayed_event* const waiting = find_delayed(from->index, net_id, type_id, 1u << DC_DELAYED_CREATE)) {
        cancel_delayed(waiting);
        return;
    }
    if (const dc_master_object* const known = dc_find_by_net_id(net_id)) {
        // Known from a header alone, its create lost and still to be sent
        // again: the tombstone below keeps that create from making a copy
        // of an object the sender no longer replicates.
        const bool header_only =
            !dc_entry_is_bound(known) && known->type_id == type_id && known->controller_index == from->index;
        *stream = header;
        dc_apply_header(message, from, destroy != 0);
        if (!header_only) {
            return;
        }
    }
    dc_delay_message(message, message->stream.length / 8, DC_DELAYED_TOMBSTONE, net_id, type_id, from->index,
                     MULTI_WAIT_IMMEDIATE, DC_WAIT_CREATE);
}
