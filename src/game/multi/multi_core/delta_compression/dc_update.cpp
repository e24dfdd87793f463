#include "game/multi/multi_core/delta_compression/dc_update.h"

#include "game/multi/multi_core/bitstream.h"
#include "game/multi/multi_core/delta_compression/dc_baseline.h"
#include "game/multi/multi_core/delta_compression/dc_history.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_game/machinima.h"

namespace {

// Signed differences: a later than b when positive.
int16_t sequence_diff(uint16_t a, uint16_t b)
{
    return static_cast<int16_t>(static_cast<uint16_t>(a - b));
}

int32_t time_diff(uint32_t a, uint32_t b)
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
    if (b != nullptr && time_diff(b->time, state->ack_time) >= 0) {
        state->ack_id = b->id;
        state->ack_time = b->time;
    }
}

}  // namespace

void dc_build_update(multi_connection*, uint32_t) {}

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
    uint8_t count = 0;
    if (from == nullptr || !bitstream_read_bytes(&message->stream, &count, 1)) {
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t net_id = 0;
        if (!bitstream_read_bytes(&message->stream, &net_id, 2)) {
            return;
        }
        const dc_master_object* const entry = dc_find_by_net_id(net_id);
        if (entry == nullptr || !dc_entry_owned_locally(entry)) {
            continue;
        }
        if (dc_object_state* const state = dc_entry_state_for(entry, from->index)) {
            dc_history_clear(state);
        }
    }
}
