#include "game/multi/multi_core/delta_compression/dc_ownership.h"

#include "game/multi/multi_core/bitstream.h"
#include "game/multi/multi_core/delta_compression/dc_announce.h"
#include "game/multi/multi_core/delta_compression/dc_baseline.h"
#include "game/multi/multi_core/delta_compression/dc_fields.h"
#include "game/multi/multi_core/delta_compression/dc_history.h"
#include "game/multi/multi_core/delta_compression/dc_registration.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/machinima.h"
#include "game/multi/multi_game/multi_wait.h"
#include "game/objects/base_object.h"

namespace {

synced_system* dc_ownership_replication_system()
{
    return synced_system_find_by_id(DC_REPLICATION_SYSTEM_ID);
}

bool stale(uint8_t epoch, uint8_t current)
{
    return static_cast<int8_t>(static_cast<uint8_t>(epoch - current)) < 0;
}

template <class fn>
void each_state(dc_master_object* entry, fn f)
{
    dc_object_state* const first = entry->states;
    for (dc_object_state* s = first; s != nullptr;) {
        dc_object_state* const next = s->entry_next != first ? s->entry_next : nullptr;
        f(s);
        s = next;
    }
}

void begin_own(multi_packet* message, dc_own_kind kind, uint16_t net_id)
{
    const uint8_t sub_type = kind;
    bitstream_write_bits(&message->stream, &sub_type, 3);
    bitstream_write_bytes(&message->stream, &net_id, 2);
}

bool pair_waits(const dc_master_object* entry, dc_request_fn callback, uintptr_t user)
{
    for (const dc_request_slot& slot : entry->requests) {
        if (slot.callback == callback && slot.user == user) {
            return true;
        }
    }
    return false;
}

// A default-state baseline of the entry's type made by `producer` now.
dc_baseline* default_base(dc_type_registration* reg, dc_master_object* entry, dc_object_state* state, uint8_t producer)
{
    dc_baseline* const b = dc_baseline_alloc(reg, entry);
    if (b != nullptr) {
        reg->init_default_state(b->data, state);
        b->time = multi_get_session_time();
        b->producer = producer;
    }
    return b;
}

}  // namespace

// ---- the program's calls ----

void object_request_ownership(base_object* object, dc_request_fn callback, uintptr_t user)
{
    if (object != nullptr && object->net_entry != nullptr) {
        dc_request_control(object->net_entry, callback, user);
    }
}

void object_give_ownership(base_object* object, multi_connection* connection)
{
    if (object != nullptr && object->net_entry != nullptr) {
        dc_give_control(object->net_entry, connection);
    }
}

bool object_has_ownership_request(const base_object* object, dc_request_fn callback, uintptr_t user)
{
    if (object == nullptr || object->net_entry == nullptr) {
        return false;
    }
    const dc_master_object* const entry = object->net_entry;
    if (callback == nullptr) {
        return (entry->flags & DC_ENTRY_REQUEST_PENDING) != 0;
    }
    return pair_waits(entry, callback, user);
}

bool object_can_give_ownership(const base_object* object)
{
    if (object == nullptr || object->net_entry == nullptr) {
        return false;
    }
    dc_master_object* const entry = object->net_entry;
    bool everyone = true;
    each_state(entry, [&](dc_object_state* s) { everyone = everyone && (s->presence_flags & 1u) != 0; });
    dc_type_registration* const reg = dc_get_type(entry->type_id);
    return everyone && reg != nullptr && reg->read_request(entry, nullptr);
}

// ---- requests ----

void dc_request_control(dc_master_object* entry, dc_request_fn callback, uintptr_t user)
{
    if (entry == nullptr) {
        return;
    }
    const multi_connection* const local = multi_get_local_connection();
    const synced_system* const system = dc_ownership_replication_system();
    if (!machinima_is_playing() && (entry->controller_index == DC_CONTROLLER_NONE || system == nullptr ||
                                    (local != nullptr && entry->controller_index == local->index))) {
        if (callback != nullptr) {
            callback(entry, user, true);
        }
        return;
    }
    if (callback != nullptr ? pair_waits(entry, callback, user) : (entry->flags & DC_ENTRY_REQUEST_PENDING) != 0) {
        return;
    }
    if (callback != nullptr) {
        dc_request_slot* free_slot = nullptr;
        for (dc_request_slot& slot : entry->requests) {
            if (slot.callback == nullptr) {
                free_slot = &slot;
                break;
            }
        }
        if (free_slot == nullptr) {
            callback(entry, user, false);
            return;
        }
        *free_slot = {callback, user};
    }
    entry->flags |= DC_ENTRY_REQUEST_PENDING;
    multi_connection* const owner = system != nullptr ? dc_owner_connection(entry) : nullptr;
    dc_type_registration* const reg = dc_get_type(entry->type_id);
    multi_packet message;
    if (owner == nullptr || reg == nullptr || !multi_packet_begin(&message, DC_MSG_OWN)) {
        return;
    }
    begin_own(&message, DC_OWN_REQUEST, entry->net_id);
    reg->write_request(entry, &message);
    multi_packet_send(&message, owner);
}

void dc_run_request_callbacks(dc_master_object* entry, bool granted)
{
    if (entry == nullptr) {
        return;
    }
    // Callbacks may request again: the slots are emptied first.
    dc_request_slot slots[DC_REQUEST_SLOTS];
    for (uint32_t i = 0; i < DC_REQUEST_SLOTS; ++i) {
        slots[i] = entry->requests[i];
        entry->requests[i] = {};
    }
    entry->flags &= static_cast<uint8_t>(~DC_ENTRY_REQUEST_PENDING);
    for (const dc_request_slot& slot : slots) {
        if (slot.callback != nullptr) {
            slot.callback(entry, slot.user, granted);
        }
    }
}

void dc_refuse_control(dc_master_object* entry, multi_connection* connection)
{
    multi_packet message;
    if (entry == nullptr || connection == nullptr || !multi_packet_begin(&message, DC_MSG_OWN)) {
        return;
    }
    begin_own(&message, DC_OWN_REFUSE, entry->net_id);
    multi_packet_send(&message, connection);
}

// ---- changes of controller ----

bool dc_give_control(dc_master_object* entry, multi_connection* target)
{
    const synced_system* const system = dc_ownership_replication_system();
    const multi_connection* const local = multi_get_local_connection();
    if (entry == nullptr || system == nullptr || system->session == nullptr || local == nullptr) {
        return false;
    }
    if (target != nullptr) {
        const dc_object_state* const s = dc_entry_state_for(entry, target->index);
        if (target->session != system->session || s == nullptr || (s->presence_flags & 1u) == 0) {
            return false;
        }
    } else {
        each_state(entry, [&](dc_object_state* s) {
            if (target == nullptr && s->connection != nullptr && s->connection != local &&
                (s->presence_flags & 1u) != 0) {
                target = s->connection;
            }
        });
        if (target == nullptr) {
            return false;
        }
    }
    const uint8_t epoch = static_cast<uint8_t>(entry->epoch + 1);
    const uint8_t state_follows = entry->controller_index == local->index ? 1 : 0;
    multi_packet message;
    if (!multi_packet_begin(&message, DC_MSG_OWN)) {
        return false;
    }
    begin_own(&message, DC_OWN_GIVE, entry->net_id);
    bitstream_write_bytes(&message.stream, &entry->type_id, 1);
    bitstream_write_bytes(&message.stream, &epoch, 1);
    bitstream_write_bits(&message.stream, &state_follows, 1);
    if (dc_type_registration* const reg = dc_get_type(entry->type_id)) {
        reg->write_handover(entry, target, state_follows != 0 ? &message : nullptr);
    }
    dc_set_controller(entry, target->index, epoch);
    multi_packet_send(&message, target);
    return true;
}

void dc_set_controller(dc_master_object* entry, uint8_t controller, uint8_t epoch)
{
    const multi_connection* const local = multi_get_local_connection();
    if (entry == nullptr || local == nullptr) {
        return;
    }
    const uint8_t previous = entry->controller_index;
    const uint16_t net_id = entry->net_id;
    entry->controller_index = controller;
    entry->epoch = epoch;
    if (controller != local->index) {
        each_state(entry, [&](dc_object_state* s) {
            if (s->connection == local) {
                s->ack_id = DC_BASELINE_ID_NONE;
                s->ack_time = 0;
                dc_history_keep_producer(s, controller);
            } else {
                dc_history_clear(s);
            }
        });
    } else {
        each_state(entry, [&](dc_object_state* s) {
            if (s->connection != local) {
                dc_history_clear(s);
            }
            s->create_flags |= 1u;
        });
    }
    dc_entry_prune(entry, false);
    entry->flags &= static_cast<uint8_t>(~DC_ENTRY_REQUEST_PENDING);
    entry->header_pending = 0xFF;
    if (dc_type_registration* const reg = dc_get_type(entry->type_id)) {
        reg->on_owner_changed(entry, previous);
    }
    if (entry->in_use && entry->net_id == net_id) {
        dc_run_request_callbacks(entry, controller == local->index);
    }
}

void dc_take_control(dc_master_object* entry, uint8_t epoch, multi_connection* skip)
{
    const multi_connection* const local = multi_get_local_connection();
    if (entry == nullptr || local == nullptr) {
        return;
    }
    dc_set_controller(entry, local->index, epoch);
    const synced_system* const system = dc_ownership_replication_system();
    multi_packet message;
    if (system == nullptr || !entry->in_use || !multi_packet_begin(&message, DC_MSG_OWN)) {
        return;
    }
    begin_own(&message, DC_OWN_ANNOUNCE, entry->net_id);
    bitstream_write_bytes(&message.stream, &epoch, 1);
    for (multi_connection* c = multi_session_ring_next(system->session, nullptr); c != nullptr;
         c = multi_session_ring_next(system->session, c)) {
        if (c->local == 0 && c != skip) {
            multi_packet_send(&message, c);
        }
    }
    multi_packet_free(&message);
}

bool dc_apply_take(uint16_t net_id, uint8_t type_id, multi_packet* message, bool forced, uint8_t giver)
{
    bitstream* const stream = &message->stream;
    uint8_t sub_type = 0;
    uint16_t read_net_id = 0;
    uint8_t read_type = 0;
    bitstream_read_bits(stream, &sub_type, 3);
    bitstream_read_bytes(stream, &read_net_id, 2);
    bitstream_read_bytes(stream, &read_type, 1);
    if (sub_type != DC_OWN_GIVE || read_net_id != net_id || read_type != type_id) {
        return true;
    }
    dc_master_object* const entry = dc_find_by_net_id(net_id);
    if (entry == nullptr) {
        return false;
    }
    uint8_t epoch = 0;
    if (!bitstream_read_bytes(stream, &epoch, 1) || stale(epoch, entry->epoch)) {
        return true;
    }
    // Only the machine that controls the object may give it away.
    if (entry->controller_index != DC_CONTROLLER_NONE && entry->controller_index != giver) {
        return true;
    }
    const synced_system* const system = dc_ownership_replication_system();
    multi_connection* const from = system != nullptr ? multi_session_find_member(system->session, giver) : nullptr;
    if (!dc_entry_is_bound(entry)) {
        return false;
    }
    dc_type_registration* const reg = dc_get_type(entry->type_id);
    entry->flags |= DC_ENTRY_IN_HANDOVER;
    if (reg == nullptr || (!forced && !reg->accept_take(entry))) {
        return false;
    }
    dc_take_control(entry, epoch, from);
    uint8_t state_follows = 0;
    bitstream_read_bits(stream, &state_follows, 1);
    reg->read_handover(entry, from, state_follows != 0 ? message : nullptr);
    entry->flags &= static_cast<uint8_t>(~DC_ENTRY_IN_HANDOVER);
    return true;
}

// ---- the message ----

void dc_own_handler(multi_packet* message, multi_sender* sender)
{
    multi_connection* const from = sender != nullptr ? sender->connection : nullptr;
    const synced_system* const system = dc_ownership_replication_system();
    if (from == nullptr || system == nullptr || from->session != system->session) {
        return;
    }
    bitstream* const stream = &message->stream;
    const uint32_t body = stream->read_byte_cursor;
    uint8_t sub_type = 0;
    if (bitstream_remaining_bits(stream) >= 3) {
        bitstream_read_bits(stream, &sub_type, 3);
    }
    uint16_t net_id = 0;
    if (!bitstream_read_bytes(stream, &net_id, 2)) {
        return;
    }
    dc_master_object* const entry = dc_find_by_net_id(net_id);
    switch (sub_type) {
        case DC_OWN_REQUEST: {
            if (entry == nullptr) {
                return;
            }
            if (machinima_is_playing() || !dc_entry_owned_locally(entry)) {
                if (entry->controller_index != from->index) {
                    dc_refuse_control(entry, from);
                }
                return;
            }
            dc_type_registration* const reg = dc_get_type(entry->type_id);
            if (entry->object_key != OBJECT_HANDLE_NONE && reg != nullptr && reg->read_request(entry, message)) {
                dc_give_control(entry, from);
            } else {
                dc_refuse_control(entry, from);
            }
            return;
        }
        case DC_OWN_GIVE: {
            uint8_t type_id = 0;
            if (!bitstream_read_bytes(stream, &type_id, 1) || dc_get_type(type_id) == nullptr) {
                return;
            }
            // A give from a member that does not control the object is dropped.
            if (entry != nullptr && entry->controller_index != DC_CONTROLLER_NONE &&
                entry->controller_index != from->index) {
                return;
            }
            dc_delay_message(message, body, DC_DELAYED_TAKE, net_id, type_id, from->index,
                             MULTI_WAIT_IMMEDIATE | MULTI_WAIT_GAMEPLAY_PASS | MULTI_WAIT_ENTRY_RELEASED, DC_WAIT_TAKE);
            return;
        }
        case DC_OWN_REFUSE:
            if (entry == nullptr || machinima_is_playing()) {
                return;
            }
            if (dc_entry_owned_locally(entry)) {
                dc_run_request_callbacks(entry, true);
            } else if (entry->controller_index == from->index) {
                dc_run_request_callbacks(entry, false);
            }
            return;
        case DC_OWN_ANNOUNCE: {
            uint8_t epoch = 0;
            if (entry != nullptr && bitstream_read_bytes(stream, &epoch, 1) && !stale(epoch, entry->epoch)) {
                dc_set_controller(entry, from->index, epoch);
            }
            return;
        }
        default:
            return;
    }
}

// ---- the default handover of dc_type_registration ----

void dc_type_registration::write_handover(dc_master_object* entry, multi_connection* target, multi_packet* message)
{
    const multi_connection* const local = multi_get_local_connection();
    dc_object_state* const theirs = target != nullptr ? dc_entry_state_for(entry, target->index) : nullptr;
    if (message == nullptr || theirs == nullptr || local == nullptr) {
        return;
    }
    dc_baseline* const current = dc_baseline_alloc(this, entry);
    if (current == nullptr) {
        return;
    }
    capture_state(current->data, dc_entry_local_state(entry));
    dc_baseline* base = dc_history_acknowledged(theirs);
    dc_baseline* temporary = nullptr;
    if (base == nullptr) {
        theirs->ack_id = DC_BASELINE_ID_NONE;
        temporary = default_base(this, entry, theirs, local->index);
        base = temporary;
    }
    dc_baseline* const scratch = base != nullptr ? dc_baseline_alloc(this, entry) : nullptr;
    if (scratch != nullptr) {
        dc_update_candidate c;
        dc_candidate_init(&c, theirs, current, base);
        dc_choose_compressors(this, &c);
        c.selected_mask = c.changed_mask;
        const uint8_t changed = c.changed_mask != 0 ? 1 : 0;
        bitstream_write_bits(&message->stream, &changed, 1);
        if (changed != 0) {
            bitstream_write_bytes(&message->stream, &theirs->ack_id, 1);
            dc_write_fields(this, scratch, message, &c);
        }
    }
    dc_baseline_free(scratch);
    dc_baseline_free(temporary);
    dc_baseline_free(current);
}

void dc_type_registration::read_handover(dc_master_object* entry, multi_connection* giver, multi_packet* message)
{
    dc_object_state* const own = dc_entry_local_state(entry);
    const multi_connection* const local = multi_get_local_connection();
    if (message == nullptr || own == nullptr || local == nullptr) {
        return;
    }
    uint8_t changed = 0;
    bitstream_read_bits(&message->stream, &changed, 1);
    uint8_t base_id = DC_BASELINE_ID_NONE;
    if (changed == 0 || !bitstream_read_bytes(&message->stream, &base_id, 1)) {
        dc_history_clear(own);
        return;
    }
    // The new baseline first: making room may prune this history, so the
    // base is looked up afterwards.
    dc_baseline* const out = dc_baseline_alloc(this, entry);
    const uint8_t producer = giver != nullptr ? giver->index : DC_PRODUCER_NONE;
    const dc_baseline* base = out != nullptr ? dc_history_find(own, base_id, producer) : nullptr;
    dc_baseline* temporary = nullptr;
    if (out != nullptr && base == nullptr) {
        temporary = default_base(this, entry, own, producer);
        base = temporary;
    }
    if (out != nullptr && base == nullptr) {
        dc_baseline_free(out);
    } else if (out != nullptr) {
        dc_read_fields(this, own, out, message, base);
        out->id = own->next_baseline_id;
        own->next_baseline_id = own->next_baseline_id >= 254 ? 0 : static_cast<uint8_t>(own->next_baseline_id + 1);
        out->time = multi_get_session_time();
        out->producer = local->index;
        dc_baseline_free(temporary);
        temporary = nullptr;
        dc_history_clear(own);
        dc_history_insert(own, out);
        dc_set_applying(entry->object_key);
        apply_state(own, out->time);
        dc_set_applying(OBJECT_HANDLE_NONE);
    }
    dc_baseline_free(temporary);
}
