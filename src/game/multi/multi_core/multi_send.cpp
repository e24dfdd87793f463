#include "game/multi/multi_core/multi_send.h"

#include <algorithm>
#include <cstring>

#include "game/multi/multi_core/delta_compression/dc_announce.h"
#include "game/multi/multi_core/delta_compression/dc_update.h"
#include "game/multi/multi_core/multi_clock.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_member.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/multi_transport.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/coop_session.h"
#include "game/multi/multi_game/machinima.h"
#include "lib/jolib/util/hash/rand_table.h"
#include "lib/jolib/util/time/clocks.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t KILOBITS_MASK = 0x3FFFFF;  // the budget keeps 22 bits of kilobits
constexpr uint32_t RECORDING_ROUNDS = 10;
constexpr uint32_t RECORDING_UPDATE_BYTES = 1006;
constexpr uint32_t ACK_REPLY_ROOM = 50;
constexpr float LOSS_CAP = 0.2f;
constexpr float LOSSY_ABOVE = 0.01f;
constexpr int8_t REPLICATION_MEMBER_STATE = 2;

uint32_t g_kilobits = 0;
uint32_t g_bytes = 0;
int32_t g_datagrams_per_second = 10;
int32_t g_interval = 100;
int32_t g_payload = static_cast<int32_t>(MULTI_PAYLOAD_MAX);
multi_connection_send_fn g_send_callback = nullptr;

struct share_entry {
    multi_connection* connection;
    uint32_t wanted;
};

void apply_share(multi_connection* c, const multi_share& s)
{
    c->datagrams_per_second = s.datagrams_per_second;
    c->send_interval = s.interval_ms;
    c->payload_bytes = s.payload_bytes;
}

// Whether the message is whole: its header's length covers exactly what was
// written, so the receiver cuts it where the writer ended it.
bool whole_message(multi_packet* packet, uint32_t limit)
{
    multi_packet_finish(packet);
    if (packet->type == nullptr || packet->length_field == nullptr || packet->stream.data == nullptr) {
        return false;
    }
    const uint32_t size = multi_packet_size(packet);
    return size != 0 && size <= limit && size == multi_packet_length(packet) + 3;
}

bool send_alone(multi_packet* packet, const multi_address* to, bool broadcast)
{
    if (!whole_message(packet, MULTI_UNCONNECTED_MAX - 1)) {
        return false;
    }
    const uint32_t size = multi_packet_size(packet);
    uint8_t datagram[MULTI_UNCONNECTED_MAX + 4];
    datagram[0] = 0;
    datagram[1] = 0;
    datagram[2] = 0xFF;
    datagram[3] = 0xFF;
    std::memcpy(datagram + 4, multi_packet_bytes(packet), size);
    os_critical_section_scope guard(multi_transport_mutex());
    return broadcast ? transport_broadcast(multi_broadcast_port(), datagram, size + 4)
                     : transport_send(to, datagram, size + 4);
}

bool replication_allowed()
{
    const synced_system* const system = coop_synced_system_get();
    const multi_session* const session = multi_session_get_current();
    const multi_connection* const local = session != nullptr ? session->local : nullptr;
    return system != nullptr && synced_system_member_started(system, local) &&
           static_cast<int8_t>(synced_system_member_value(system, local)) >= REPLICATION_MEMBER_STATE;
}

void send_to(multi_connection* c, bool allowed, bool recording)
{
    // Objects queued for this connection are announced before anything
    // names them in its datagram.
    dc_flush_creates(c);
    multi_connection_send_voice_datagram(c);
    if (g_send_callback != nullptr && (c->state == MULTI_STATE_LIVE || recording)) {
        g_send_callback(c);
    }
    const uint32_t allowance = multi_bandwidth_remaining(&c->bandwidth) / 8;
    const uint32_t payload = c->payload_bytes > 0 ? static_cast<uint32_t>(c->payload_bytes) : 0;
    const uint32_t budget = std::min(allowance, payload);
    multi_connection_send_ack_reply(c, ACK_REPLY_ROOM);
    const uint32_t estimate = multi_connection_estimate_datagram(c, budget);
    const uint32_t room = budget > estimate ? budget - estimate : 0;
    multi_connection_send_acks(c);
    const multi_session* const session = multi_session_get_current();
    if (session != nullptr && c->session == session && session->host == c && !multi_session_hosting(session) &&
        room != 0) {
        multi_connection_report_link(c, room);
    }
    if (recording) {
        for (uint32_t round = 0; round < RECORDING_ROUNDS; ++round) {
            dc_build_update(c, RECORDING_UPDATE_BYTES);
            if (!machinima_more_pending()) {
                break;
            }
        }
    } else if (allowed && room != 0 && c->state == MULTI_STATE_LIVE) {
        dc_build_update(c, room);
    }
    multi_connection_send_datagram(c, budget);
    const uint32_t planned =
        static_cast<uint32_t>(c->payload_bytes) * static_cast<uint32_t>(c->datagrams_per_second) * 8u;
    multi_bandwidth_history_advance(&c->bandwidth, planned, static_cast<uint32_t>(c->datagrams_per_second),
                                    static_cast<uint16_t>(c->payload_bytes));
}

}  // namespace

multi_share multi_share_from_budget(uint32_t bytes_per_second)
{
    float rate = static_cast<float>(bytes_per_second) / static_cast<float>(MULTI_SHARE_DATAGRAM);
    rate = std::clamp(rate, 10.0f, 30.0f);
    multi_share s;
    s.datagrams_per_second = static_cast<int32_t>(rate);
    s.interval_ms = static_cast<int32_t>(1000.0f / rate);
    s.payload_bytes =
        static_cast<int32_t>(static_cast<float>(bytes_per_second) / rate) - static_cast<int32_t>(MULTI_IP_UDP_HEADER);
    // Compared as unsigned: a budget below one header's worth also gives
    // the largest payload, as peers expect.
    if (static_cast<uint32_t>(s.payload_bytes) > MULTI_PAYLOAD_MAX) {
        s.payload_bytes = static_cast<int32_t>(MULTI_PAYLOAD_MAX);
    }
    return s;
}

bool multi_type_allows_send(const multi_packet_type* type, const multi_connection* local)
{
    if (type == nullptr) {
        return false;
    }
    switch (type->direction) {
        case MULTI_DIR_HOST_TO_CLIENT:
            return local != nullptr && multi_connection_is_host(local);
        case MULTI_DIR_CLIENT_TO_HOST:
            return local == nullptr || !multi_connection_is_host(local);
        default:
            return true;
    }
}

bool multi_connection_queue_reliable(multi_connection* c, multi_packet* packet, multi_delivery_fn callback, void* user)
{
    if (c == nullptr || c->local != 0 || !whole_message(packet, MULTI_CAPACITY_RELIABLE)) {
        return false;
    }
    if (c->session == nullptr || c->state > MULTI_STATE_PENDING ||
        !multi_type_allows_send(packet->type, c->session->local)) {
        return false;
    }
    const uint8_t stream = packet->type->order_stream;
    if (stream != MULTI_NO_STREAM && multi_packet_size(packet) > MULTI_CAPACITY_ORDERED) {
        return false;
    }
    uint16_t* const sequence = stream != MULTI_NO_STREAM ? &c->next_stream_seq[stream] : nullptr;
    if (sequence != nullptr) {
        multi_packet_set_stream_seq(packet, *sequence);
    }
    const bool stored = multi_connection_add_reliable(c, multi_packet_bytes(packet), multi_packet_size(packet),
                                                      callback, user) != nullptr;
    // A message that was not stored takes no sequence, so the stream has
    // no gap the receiver would wait on for ever.
    if (stored && sequence != nullptr) {
        ++*sequence;
    }
    return stored;
}

bool multi_connection_queue_unreliable(multi_connection* c, multi_packet* packet)
{
    if (c == nullptr || c->local != 0 || !whole_message(packet, MULTI_CAPACITY_UNRELIABLE)) {
        return false;
    }
    const multi_connection* const local = c->session != nullptr ? c->session->local : nullptr;
    if (!multi_type_allows_send(packet->type, local)) {
        return false;
    }
    return multi_connection_add_unreliable(c, multi_packet_bytes(packet), multi_packet_size(packet));
}

void multi_session_queue_unreliable_all(multi_session* session, multi_packet* packet)
{
    for (multi_connection* c = multi_session_ring_next(session, nullptr); c != nullptr;
         c = multi_session_ring_next(session, c)) {
        if (c->local == 0) {
            multi_connection_queue_unreliable(c, packet);
        }
    }
}

void multi_session_queue_reliable_all(multi_session* session, multi_packet* packet)
{
    for (multi_connection* c = multi_session_ring_next(session, nullptr); c != nullptr;
         c = multi_session_ring_next(session, c)) {
        if (c->local == 0) {
            multi_connection_queue_reliable(c, packet, nullptr, nullptr);
        }
    }
}

void multi_set_upload_bandwidth(uint32_t bits_per_second)
{
    g_kilobits = bits_per_second / 1024;
    g_bytes = bits_per_second / 8;
    multi_share_bandwidth();
}

uint32_t multi_upload_bytes()
{
    return g_bytes;
}

void multi_set_connection_send_callback(multi_connection_send_fn callback)
{
    g_send_callback = callback;
}

int32_t multi_get_datagram_payload()
{
    return g_payload;
}

int32_t multi_get_datagrams_per_second()
{
    return g_datagrams_per_second;
}

void multi_share_bandwidth()
{
    share_entry list[MULTI_MAX_CONNECTIONS];
    uint32_t n = 0;
    multi_connection* all[MULTI_MAX_CONNECTIONS];
    const uint32_t count = multi_connections_snapshot(all, MULTI_MAX_CONNECTIONS);
    multi_session* const session = multi_session_get_current();
    if (session != nullptr) {
        for (multi_connection* c = multi_session_ring_next(session, nullptr); c != nullptr && n < MULTI_MAX_CONNECTIONS;
             c = multi_session_ring_next(session, c)) {
            if (c->local == 0) {
                list[n++] = {c, c->wanted_rate};
            }
        }
        // A connection of another session (one still joining) is kept alive
        // at a trickle.
        for (uint32_t i = 0; i < count; ++i) {
            if (all[i]->local == 0 && all[i]->session != session) {
                all[i]->datagrams_per_second = MULTI_OTHER_SESSION_RATE;
                all[i]->send_interval = MULTI_OTHER_SESSION_MS;
            }
        }
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            if (all[i]->local == 0) {
                list[n++] = {all[i], all[i]->wanted_rate};
            }
        }
    }
    if (n == 0) {
        return;
    }
    std::stable_sort(list, list + n, [](const share_entry& a, const share_entry& b) { return a.wanted < b.wanted; });
    const multi_share global = multi_share_from_budget(g_bytes);
    g_datagrams_per_second = global.datagrams_per_second;
    g_interval = global.interval_ms;
    g_payload = global.payload_bytes;
    int64_t unshared = g_bytes;
    for (uint32_t j = 0; j < n; ++j) {
        const uint32_t wanted = list[j].wanted;
        const int64_t per_left = unshared / static_cast<int64_t>(n - j);
        const int64_t share = wanted == MULTI_RATE_NO_LIMIT || per_left < wanted / n ? unshared : wanted / n;
        const multi_share s = multi_share_from_budget(static_cast<uint32_t>(std::max<int64_t>(share, 0)));
        apply_share(list[j].connection, s);
        unshared -= int64_t{1000 / s.interval_ms} * (s.payload_bytes + int64_t{MULTI_IP_UDP_HEADER});
    }
}

void multi_send_pass()
{
    g_kilobits &= KILOBITS_MASK;
    g_bytes = g_kilobits * 128;
    multi_share_bandwidth();
    const bool recording = machinima_is_recording();
    struct due_entry {
        uint32_t key;
        multi_connection* connection;
    };
    due_entry due[MULTI_MAX_CONNECTIONS];
    uint32_t n = 0;
    multi_connection* all[MULTI_MAX_CONNECTIONS];
    const uint32_t count = multi_connections_snapshot(all, MULTI_MAX_CONNECTIONS);
    for (uint32_t i = 0; i < count; ++i) {
        multi_connection* const c = all[i];
        const bool unset = !timestamp_valid(c->send_timer);
        if ((c->local != 0 && !recording) || (!unset && !timestamp_realtime_elapsed(c->send_timer))) {
            continue;
        }
        // Set again from when it fired, so that lateness does not add up.
        const int32_t late = unset ? 0 : timestamp_realtime_time_since(c->send_timer);
        timestamp_realtime_set(&c->send_timer, std::max(c->send_interval - late, 0));
        due[n++] = {rand_uint(), c};
    }
    if (n == 0) {
        return;
    }
    // A handful of entries at most: an insertion sort on their random keys.
    for (uint32_t i = 1; i < n; ++i) {
        const due_entry moved = due[i];
        uint32_t j = i;
        for (; j > 0 && due[j - 1].key > moved.key; --j) {
            due[j] = due[j - 1];
        }
        due[j] = moved;
    }
    const bool allowed = replication_allowed();
    for (uint32_t i = 0; i < n; ++i) {
        send_to(due[i].connection, allowed, recording);
    }
}

float multi_average_packet_loss()
{
    const uint32_t now = multi_now_ms();
    multi_connection* all[MULTI_MAX_CONNECTIONS];
    const uint32_t count = multi_connections_snapshot(all, MULTI_MAX_CONNECTIONS);
    float sum = 0.0f;
    uint32_t counted = 0;
    uint32_t lossy = 0;
    for (uint32_t i = 0; i < count; ++i) {
        multi_connection* const c = all[i];
        if (c->local != 0 || c->state > MULTI_STATE_SILENT ||
            static_cast<int32_t>(now - (c->warm_up_start + MULTI_WARM_UP_MS)) < 0) {
            continue;
        }
        const float ratio = multi_connection_loss_ratio(c);
        sum += std::min(ratio, LOSS_CAP);
        ++counted;
        lossy += ratio > LOSSY_ABOVE ? 1 : 0;
    }
    if (counted == 0 || (lossy <= 1 && counted > 1)) {
        return 0.0f;
    }
    return sum / static_cast<float>(counted);
}

bool multi_send_unconnected(const multi_address* address, multi_packet* packet)
{
    return address != nullptr && send_alone(packet, address, false);
}

bool multi_send_broadcast(multi_packet* packet)
{
    return send_alone(packet, nullptr, true);
}
