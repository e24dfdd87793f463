#include "game/multi/multi_core/delta_compression/dc_update.h"

#include <algorithm>
#include <cstring>

#include "game/multi/multi_core/bitstream.h"
#include "game/multi/multi_core/delta_compression/dc_baseline.h"
#include "game/multi/multi_core/delta_compression/dc_fields.h"
#include "game/multi/multi_core/delta_compression/dc_history.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/delta_compression/dc_registration.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/machinima.h"
#include "game/objects/base_object.h"
#include "lib/gamelib/world/object_table.h"

namespace {

// Signed differences: a later than b when positive.
int16_t sequence_diff(uint16_t a, uint16_t b)
{
    return static_cast<int16_t>(static_cast<uint16_t>(a - b));
}

int32_t dc_update_time_diff(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b);
}

void acknowledge_pair(multi_connection* c, uint8_t baseline_id, uint16_t net_id)
{
    const multi_connection* const local = multi_get_local_connection();
    dc_object_state* const state = dc_entry_state_for(dc_find_by_net_id(net_id), c->index);
    if (local == nullptr || state == nullptr) {
        return;
    }
    const dc_baseline* const b = dc_history_find(state, baseline_id, local->index);
    if (b != nullptr && dc_update_time_diff(b->time, state->ack_time) >= 0) {
        state->ack_id = b->id;
        state->ack_time = b->time;
    }
}

dc_update_counters g_counters;
dc_baseline_observer g_observer = nullptr;

constexpr uint8_t DIRTY_TYPE = 12;

// A default-state baseline of the entry's type, as the producer made it at
// `time`, knowing the blocks of `field_bits`.
dc_baseline* default_baseline(dc_type_registration* reg, dc_master_object* entry, dc_object_state* state, uint32_t time,
                              uint8_t producer, uint32_t field_bits)
{
    dc_baseline* const b = dc_baseline_alloc(reg, entry);
    if (b != nullptr) {
        reg->init_default_state(b->data, state);
        b->time = time;
        b->producer = producer;
        b->valid_mask = static_cast<int32_t>(dc_field_bits_to_mask(reg, field_bits));
    }
    return b;
}

// One object record; false when the reading must stop (an unknown net id or
// type, the id 255, or no baseline to decode into).
bool read_record(multi_packet* message, multi_connection* from, uint32_t message_time, uint32_t now, uint16_t* dirty,
                 uint32_t* dirty_count, bool* send_dirty)
{
    bitstream* const stream = &message->stream;
    uint16_t net_id = 0;
    uint8_t ids[2] = {0, 0};
    if (!bitstream_read_bytes(stream, &net_id, 2)) {
        return false;
    }
    dc_master_object* const entry = dc_find_by_net_id(net_id);
    dc_type_registration* const reg = entry != nullptr ? dc_get_type(entry->type_id) : nullptr;
    dc_object_state* const local = dc_entry_local_state(entry);
    if (reg == nullptr || reg->no_state || local == nullptr || !bitstream_read_bytes(stream, ids, 2) ||
        ids[0] == DC_BASELINE_ID_NONE) {
        return false;
    }
    const uint8_t new_id = ids[0];
    const uint8_t base_id = ids[1];
    uint32_t unchanged = 0;
    if (base_id == DC_BASELINE_ID_NONE && reg->field_count != 0 &&
        bitstream_remaining_bits(stream) >= reg->field_count) {
        bitstream_read_bits(stream, &unchanged, reg->field_count);
    }
    dc_baseline* const out = dc_baseline_alloc(reg, entry);
    if (out == nullptr) {
        return false;
    }
    // Only the controller's updates are taken; others are read past.
    const bool from_controller = entry->controller_index == from->index;
    const dc_baseline* base = dc_history_find(local, base_id, from->index);
    const bool base_known = base_id == DC_BASELINE_ID_NONE || base != nullptr;
    dc_baseline* temporary = nullptr;
    if (base == nullptr) {
        temporary = default_baseline(reg, entry, local, now, from->index, base_known ? unchanged : 0);
        if (temporary == nullptr) {
            dc_baseline_free(out);
            return false;
        }
        base = temporary;
    }
    dc_read_fields(reg, local, out, message, base);
    // Pruning below may free the base: what is needed of it is kept now.
    const uint8_t base_stored_id = base->id;
    const uint32_t base_time = base->time;
    if (base_known && from_controller) {
        out->id = new_id;
        out->base_id = base_id;
        out->time = message_time;
        out->producer = from->index;
        if (g_observer != nullptr) {
            g_observer(true, net_id, out);
        }
        dc_history_insert(local, out);
        // Pruned with the local session time, not the message's: while the
        // local clock lags the sender's (held back after a correction), a
        // later time would free the baselines the apply pass still shows
        // from, and the copy would stand still until the clock caught up.
        if (reg->baseline_limit >= 0 && local->baseline_count > static_cast<uint32_t>(reg->baseline_limit)) {
            dc_history_prune(local, multi_get_session_time(), false);
        }
        if (dc_update_time_diff(base_time, local->ack_time) >= 0) {
            local->ack_id = base_stored_id;
            local->ack_time = base_time;
        }
        ++g_counters.records_stored;
    } else {
        dc_baseline_free(out);
        ++g_counters.records_skipped;
        if (!base_known && from_controller) {
            dirty[(*dirty_count)++] = net_id;
            if (dc_update_time_diff(message_time, local->ack_time) >= 0) {
                *send_dirty = true;
            }
        }
    }
    dc_baseline_free(temporary);
    return true;
}

}  // namespace

const dc_update_counters& dc_update_get_counters()
{
    return g_counters;
}

void dc_update_reset_counters()
{
    g_counters = dc_update_counters{};
}

void dc_update_set_observer(dc_baseline_observer observer)
{
    g_observer = observer;
}

void dc_apply_update(multi_packet* message, multi_sender* sender)
{
    multi_connection* const from = sender != nullptr ? sender->connection : nullptr;
    const synced_system* const system = synced_system_find_by_id(DC_REPLICATION_SYSTEM_ID);
    const multi_connection* const local = multi_get_local_connection();
    if (from == nullptr || system == nullptr || local == nullptr || system->session != from->session ||
        !dc_replication_running()) {
        return;
    }
    bitstream* const stream = &message->stream;
    uint8_t member_value = 0;
    uint16_t sequence = 0;
    uint32_t message_time = 0;
    uint8_t counts[2] = {0, 0};
    if (!bitstream_read_bytes(stream, &member_value, 1) || !bitstream_read_bytes(stream, &sequence, 2) ||
        !bitstream_read_bytes(stream, &message_time, 4) || !bitstream_read_bytes(stream, counts, 2)) {
        return;
    }
    if (!machinima_is_playing() && member_value != synced_system_member_value(system, local)) {
        return;
    }
    ++g_counters.updates_read;
    const uint32_t session_time = multi_get_session_time();
    const uint32_t now = dc_update_time_diff(message_time, session_time) > 0 ? message_time : session_time;
    for (uint32_t i = 0; i < counts[0]; ++i) {
        uint16_t acknowledged = 0;
        if (!bitstream_read_bytes(stream, &acknowledged, 2)) {
            return;
        }
        multi_connection_ack_baselines(from, acknowledged);
    }
    uint16_t dirty[255];
    uint32_t dirty_count = 0;
    bool send_dirty = false;
    for (uint32_t i = 0; i < counts[1]; ++i) {
        if (!read_record(message, from, message_time, now, dirty, &dirty_count, &send_dirty)) {
            return;
        }
    }
    if (dirty_count == 0) {
        multi_connection_queue_ack(from, sequence);
        ++g_counters.acks_queued;
        return;
    }
    if (!send_dirty) {
        return;
    }
    multi_packet reply;
    if (!multi_packet_begin(&reply, DIRTY_TYPE)) {
        return;
    }
    const uint8_t count = static_cast<uint8_t>(dirty_count);
    bitstream_write_bytes(&reply.stream, &count, 1);
    bitstream_write_bytes(&reply.stream, dirty, 2 * dirty_count);
    multi_packet_send(&reply, from);
    ++g_counters.dirty_replies;
}

namespace {

constexpr uint8_t UPDATE_TYPE = 11;
constexpr uint32_t MAX_CANDIDATES = 128;
constexpr uint32_t MAX_UPDATE_BYTES = 1023;
constexpr uint32_t RECORD_HEADER_BITS = 32;

// The connection's object states that are due: controlled and bound here,
// the peer has the object, and the type's interval has passed.
bool is_due(const dc_object_state* state, uint8_t local_index, uint32_t now)
{
    dc_master_object* const entry = state->entry;
    dc_type_registration* const reg = dc_get_type(entry->type_id);
    if (reg == nullptr || reg->no_state || entry->controller_index != local_index ||
        (state->presence_flags & 1u) == 0 || !dc_entry_is_bound(entry)) {
        return false;
    }
    const uint32_t interval = machinima_is_recording() ? 50u : reg->update_interval_ms;
    return now - state->last_update_time >= interval && reg->can_update(entry);
}

void free_candidate(dc_update_candidate* c)
{
    dc_baseline_free(c->current);
    if (c->base_is_temporary) {
        dc_baseline_free(c->base);
    }
}

// Captures the object and its base; false (nothing held) when it is
// unchanged or no baseline can be had.
bool make_candidate(dc_update_candidate* c, dc_object_state* state, multi_connection* to, uint8_t local_index,
                    uint32_t now)
{
    dc_master_object* const entry = state->entry;
    dc_type_registration* const reg = dc_get_type(entry->type_id);
    dc_baseline* const current = dc_baseline_alloc(reg, entry);
    if (current == nullptr) {
        return false;
    }
    reg->capture_state(current->data, dc_entry_local_state(entry));
    dc_baseline* base = dc_history_acknowledged(state);
    bool temporary = false;
    if (base == nullptr) {
        state->ack_id = DC_BASELINE_ID_NONE;
        base = default_baseline(reg, entry, state, now, local_index, 0);
        if (base == nullptr) {
            dc_baseline_free(current);
            return false;
        }
        base->id = DC_BASELINE_ID_NONE;
        base->base_id = DC_BASELINE_ID_NONE;
        temporary = true;
    }
    dc_candidate_init(c, state, current, base);
    c->base_is_temporary = temporary;
    dc_choose_compressors(reg, c);
    if (c->changed_mask == 0) {
        state->score = 0.0f;
        std::memset(state->waiting, 0, sizeof state->waiting);
        free_candidate(c);
        return false;
    }
    state->score += static_cast<float>(now - state->last_update_time) / 1000.0f * reg->priority_rate;
    for (uint32_t i = 0; i < reg->field_count; ++i) {
        c->priority[i] = static_cast<int8_t>(reg->fields[i].base_priority);
    }
    reg->compute_priority(c, to, state);
    c->score += state->score;
    return true;
}

void update_waiting(const dc_type_registration* reg, const dc_update_candidate* c)
{
    for (uint32_t i = 0; i < reg->field_count && i < DC_MAX_FIELDS; ++i) {
        const bool left_out = (c->changed_mask >> i & 1u) != 0 && (c->selected_mask >> i & 1u) == 0;
        c->state->waiting[i] = left_out ? static_cast<uint8_t>(c->state->waiting[i] + 1) : 0;
    }
}

}  // namespace

void dc_build_update(multi_connection* to, uint32_t budget)
{
    const multi_connection* const local = multi_get_local_connection();
    if (to == nullptr || to->session == nullptr || local == nullptr || budget < 5) {
        return;
    }
    const bool recording = machinima_is_recording();
    const synced_system* const system = synced_system_find_by_id(DC_REPLICATION_SYSTEM_ID);
    const uint8_t member_value = system != nullptr ? synced_system_member_value(system, to) : 0;
    if (system != nullptr
            ? (!synced_system_member_started(system, to) || member_value == 0 || to->session->pause_count != 0)
            : !recording) {
        return;
    }
    multi_packet message;
    const uint32_t capacity = budget < MAX_UPDATE_BYTES ? budget : MAX_UPDATE_BYTES;
    if (!multi_packet_begin(&message, UPDATE_TYPE, capacity)) {
        return;
    }
    bitstream* const stream = &message.stream;
    if (bitstream_free_bytes(stream) < 10) {
        multi_packet_free(&message);
        return;
    }
    const uint32_t now = multi_get_session_time();
    const uint16_t sequence = to->update_sequence++;
    bitstream_write_bytes(stream, &member_value, 1);
    bitstream_write_bytes(stream, &sequence, 2);
    bitstream_write_bytes(stream, &now, 4);
    uint8_t* const counts = bitstream_write_bytes(stream, "\0\0", 2);
    if (!recording) {
        const uint32_t held = to->update_ack_count < MULTI_UPDATE_ACKS ? to->update_ack_count : MULTI_UPDATE_ACKS;
        uint8_t written = 0;
        for (uint32_t i = 0; i < held && bitstream_free_bytes(stream) >= 2; ++i) {
            bitstream_write_bytes(stream, &to->update_acks[i], 2);
            ++written;
        }
        counts[0] = written;
        to->update_ack_count = 0;
    }

    dc_update_candidate candidates[MAX_CANDIDATES];
    uint32_t count = 0;
    dc_object_state* const first = to->object_states;
    for (dc_object_state* s = first; s != nullptr && count < MAX_CANDIDATES && bitstream_free_bytes(stream) >= 2;
         s = s->connection_next != first ? s->connection_next : nullptr) {
        if (is_due(s, local->index, now) && make_candidate(&candidates[count], s, to, local->index, now)) {
            ++count;
        }
    }
    std::sort(candidates, candidates + count,
              [](const dc_update_candidate& a, const dc_update_candidate& b) { return a.score > b.score; });

    // Fitting: every level from 4 down, the record header charged again at
    // each level where a candidate gains fields.
    int64_t free_bits = static_cast<int64_t>(capacity) * 8 - static_cast<int64_t>(bitstream_bits_written(stream));
    for (int32_t level = 4; level >= 0 && free_bits > 0; --level) {
        bool stop = false;
        for (uint32_t i = 0; i < count && !stop; ++i) {
            dc_update_candidate& c = candidates[i];
            const dc_type_registration* const reg = dc_get_type(c.state->entry->type_id);
            const int64_t header =
                RECORD_HEADER_BITS + reg->field_count * (c.state->ack_id == DC_BASELINE_ID_NONE ? 2 : 1);
            if (free_bits <= header) {
                stop = true;
                break;
            }
            const uint32_t used = dc_fit_fields(reg, &c, level, static_cast<uint32_t>(free_bits - header));
            if (used != 0) {
                free_bits -= used + header;
            }
        }
        if (stop) {
            break;
        }
    }

    for (uint32_t i = 0; i < count; ++i) {
        dc_update_candidate& c = candidates[i];
        dc_object_state* const state = c.state;
        dc_master_object* const entry = state->entry;
        dc_type_registration* const reg = dc_get_type(entry->type_id);
        dc_baseline* const out = c.selected_mask != 0 ? dc_baseline_alloc(reg, entry) : nullptr;
        if (out != nullptr) {
            out->id = state->next_baseline_id;
            state->next_baseline_id =
                state->next_baseline_id >= 254 ? 0 : static_cast<uint8_t>(state->next_baseline_id + 1);
            out->producer = local->index;
            out->time = now;
            out->base_id = state->ack_id;
            const uint32_t record_start = bitstream_bits_written(stream);
            const uint8_t ids[2] = {out->id, out->base_id};
            bitstream_write_bytes(stream, &entry->net_id, 2);
            bitstream_write_bytes(stream, ids, 2);
            if (out->base_id == DC_BASELINE_ID_NONE && bitstream_free_bits(stream) >= reg->field_count) {
                bitstream_write_bits(stream, &c.unchanged_mask, reg->field_count);
            }
            dc_write_fields(reg, out, &message, &c);
            state->score = 0.0f;
            state->last_update_time = now;
            if (g_observer != nullptr) {
                g_observer(false, entry->net_id, out);
            }
            dc_history_insert(state, out);
            if (reg->baseline_limit >= 0 && state->baseline_count > static_cast<uint32_t>(reg->baseline_limit)) {
                dc_history_prune(state, now, false);
            }
            multi_connection_log_update(to, sequence, out->id, entry->net_id);
            if (recording) {
                state->ack_id = out->id;
                state->ack_time = out->time;
            }
            ++counts[1];
            ++g_counters.records_written;
            const uint32_t record_bits = bitstream_bits_written(stream) - record_start;
            g_counters.record_bits += record_bits;
            const uint32_t bucket = record_bits / DC_RECORD_BUCKET_BITS;
            ++g_counters.record_bits_buckets[bucket < DC_RECORD_BUCKETS ? bucket : DC_RECORD_BUCKETS - 1];
        }
        update_waiting(reg, &c);
        free_candidate(&c);
    }
    if (counts[0] == 0 && counts[1] == 0) {
        multi_packet_free(&message);
        return;
    }
    ++g_counters.updates_sent;
    g_counters.update_bits += bitstream_bits_written(stream);
    multi_packet_send(&message, to);
}

namespace {

// A field long left out must not wrap round to a low level: the sum
// saturates at the 8-bit limits before the final clamp to 0..4.
int8_t raise_priority(int8_t priority, int32_t by)
{
    return static_cast<int8_t>(std::clamp<int32_t>(priority + by, INT8_MIN, INT8_MAX));
}

}  // namespace

// The default scheduler score: near and in view of the destination's player
// first. Without a live object or viewer every candidate scores -1,000, so
// only the accumulated waiting time orders them.
void dc_type_registration::compute_priority(dc_update_candidate* c, multi_connection* to, dc_object_state* state)
{
    constexpr float MISSING_SCORE = -1000.0f;
    const dc_master_object* const entry = state != nullptr ? state->entry : nullptr;
    auto* const object =
        entry != nullptr
            ? static_cast<base_object*>(object_from_handle(entry->object_key, OBJECT_TYPE_BASE_OBJECT, false))
            : nullptr;
    auto* const viewer = to != nullptr ? static_cast<base_object*>(object_from_handle(
                                             object_from_net_id(to->player_net_id), OBJECT_TYPE_PLAYER, false))
                                       : nullptr;
    if (object == nullptr || viewer == nullptr) {
        c->score = MISSING_SCORE;
        return;
    }
    // The player human's own frame stands for its eye and view direction.
    const vector3 eye = viewer->position;
    const vector3 view = viewer->orientation.fvec;
    const vector3 d = object->position - viewer->position;
    const float dist = vector3_length(d);
    const bool in_view = object != viewer && dist != 0.0f && vector3_dot(d, view) / dist > 0.97f;
    c->score = in_view || dist < 10.0f ? 500.0f - dist : -dist;

    vector3 p1;
    if (!get_distance_position(c, &p1)) {
        p1 = object->position;
    }
    const float distance = vector3_length(eye - p1);
    vector3 p2;
    if (!get_facing_position(c, &p2)) {
        p2 = object->position;
    }
    const vector3 towards = p2 - eye;
    const float length = vector3_length(towards);
    const float facing = object == viewer || length == 0.0f ? 0.0f : vector3_dot(view, towards) / length;

    int32_t adjustment = 0;
    if ((priority_flags & DC_PRIORITY_DISTANCE) != 0) {
        adjustment = distance > 20.0f ? -3 : distance > 10.0f ? -2 : distance > 5.0f ? 0 : distance > 3.0f ? 1 : 2;
    }
    if ((priority_flags & DC_PRIORITY_STARVATION) != 0) {
        for (uint32_t i = 0; i < field_count && i < DC_MAX_FIELDS; ++i) {
            c->priority[i] = raise_priority(c->priority[i], state->waiting[i] / 2);
        }
    }
    if ((priority_flags & DC_PRIORITY_FACING) != 0 && facing >= 0.98f) {
        adjustment += 2;
    }
    for (uint32_t i = 0; i < field_count && i < DC_MAX_FIELDS; ++i) {
        c->priority[i] = raise_priority(c->priority[i], adjustment);
    }
    adjust_priority(c, to, object, distance, facing, adjustment);
    for (uint32_t i = 0; i < field_count && i < DC_MAX_FIELDS; ++i) {
        c->priority[i] = static_cast<int8_t>(std::clamp<int32_t>(c->priority[i], 0, 4));
    }
}

void multi_connection_queue_ack(multi_connection* connection, uint16_t sequence)
{
    if (connection == nullptr) {
        return;
    }
    connection->update_acks[connection->update_ack_count % MULTI_UPDATE_ACKS] = sequence;
    ++connection->update_ack_count;
}

void multi_connection_log_update(multi_connection* connection, uint16_t sequence, uint8_t baseline_id, uint16_t net_id)
{
    if (connection == nullptr) {
        return;
    }
    multi_replication_log_entry* record =
        &connection->update_log[connection->update_log_newest % MULTI_UPDATE_LOG_RECORDS];
    if (sequence != connection->update_log_newest_sequence ||
        record->count >= static_cast<int32_t>(MULTI_UPDATE_LOG_PAIRS)) {
        connection->update_log_newest = (connection->update_log_newest + 1) % MULTI_UPDATE_LOG_RECORDS;
        connection->update_log_newest_sequence = sequence;
        record = &connection->update_log[connection->update_log_newest];
        record->sequence = sequence;
        record->count = 0;
    }
    record->baseline_ids[record->count] = baseline_id;
    record->net_ids[record->count] = net_id;
    ++record->count;
}

void multi_connection_ack_baselines(multi_connection* connection, uint16_t sequence)
{
    if (connection == nullptr) {
        return;
    }
    const uint32_t newest = connection->update_log_newest % MULTI_UPDATE_LOG_RECORDS;
    uint32_t i = newest;
    do {
        const multi_replication_log_entry& record = connection->update_log[i];
        if (record.count <= 0 || sequence_diff(record.sequence, sequence) < 0) {
            break;
        }
        if (record.sequence == sequence) {
            const int32_t count = record.count < static_cast<int32_t>(MULTI_UPDATE_LOG_PAIRS)
                                      ? record.count
                                      : static_cast<int32_t>(MULTI_UPDATE_LOG_PAIRS);
            for (int32_t k = 0; k < count; ++k) {
                acknowledge_pair(connection, record.baseline_ids[k], record.net_ids[k]);
            }
        }
        i = (i + MULTI_UPDATE_LOG_RECORDS - 1) % MULTI_UPDATE_LOG_RECORDS;
    } while (i != newest);
}

void dc_connection_reset(multi_connection* connection)
{
    if (connection == nullptr) {
        return;
    }
    dc_object_state* const first = connection->object_states;
    for (dc_object_state* s = first; s != nullptr; s = s->connection_next != first ? s->connection_next : nullptr) {
        dc_history_clear(s);
    }
}

void dc_dirty_handler(multi_packet* message, multi_sender* sender)
{
    multi_connection* const from = sender != nullptr ? sender->connection : nullptr;
    if (from == nullptr) {
        return;
    }
    bitstream_read_counted_ids(&message->stream, [from](uint16_t net_id) {
        const dc_master_object* const entry = dc_find_by_net_id(net_id);
        if (entry == nullptr || !dc_entry_owned_locally(entry)) {
            return true;
        }
        if (dc_object_state* const state = dc_entry_state_for(entry, from->index)) {
            dc_history_clear(state);
        }
        return true;
    });
}
