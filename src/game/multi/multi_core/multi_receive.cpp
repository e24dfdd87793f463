#include "game/multi/multi_core/multi_receive.h"

#include <atomic>
#include <cstring>

#include "game/multi/multi_core/multi_clock.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_send.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/multi_transport.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/threads/thread.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t MULTI_RECEIVE_THREAD_STACK = 16 * 1024;
constexpr uint32_t WAIT_US = 100;
constexpr uint32_t DATAGRAMS_PER_PASS = 32;
constexpr uint32_t RATE_RING = 512;
constexpr uint32_t RATE_WINDOW_MS = 10000;
constexpr uint32_t IP_UDP_HEADER_BYTES = 28;

std::atomic<bool> g_thread_flag{false};
thread_handle g_thread = THREAD_HANDLE_NONE;

struct rate_record {
    uint32_t bytes;
    uint32_t time;
};
rate_record g_rate[RATE_RING];
uint32_t g_rate_index = 0;

uint32_t multi_thread_main(void*)
{
    while (g_thread_flag.load(std::memory_order_acquire)) {
        if (transport_wait_readable(WAIT_US) > 0) {
            os_critical_section_scope guard(multi_transport_mutex());
            transport_udp_receive();
        }
    }
    return 0;
}

// Walks the framing without acting on it: true when the reliable blocks,
// the terminator and the unreliable messages parse and end exactly on the
// datagram's length.
bool datagram_valid(const uint8_t* bytes, uint32_t length)
{
    uint32_t offset = 2;
    multi_packet message;
    for (;;) {
        if (length - offset < 2) {
            return false;
        }
        const uint16_t id = get_be16(bytes + offset);
        offset += 2;
        if (id == MULTI_BLOCK_END) {
            break;
        }
        if (offset >= length) {
            return false;
        }
        const uint8_t count = bytes[offset++];
        for (uint32_t i = 0; i < count; ++i) {
            if (!multi_packet_parse_next(&message, bytes, length, &offset)) {
                return false;
            }
        }
    }
    while (offset < length) {
        if (!multi_packet_parse_next(&message, bytes, length, &offset)) {
            return false;
        }
    }
    return offset == length;
}

void run_handler(multi_packet* packet, multi_sender* sender)
{
    const multi_packet_type* const type = packet->type;
    if (type->validator == nullptr || type->validator(packet, sender)) {
        type->handler(packet, sender);
    }
}

}  // namespace

// ---- the thread ----

bool multi_thread_start()
{
    multi_set_connection_send_callback(nullptr);
    if (g_thread_flag.load()) {
        return true;
    }
    thread_table_init(nullptr, nullptr);
    g_thread_flag.store(true, std::memory_order_release);
    g_thread = thread_create(&multi_thread_main, nullptr, THREAD_ROLE_MULTI, THREAD_PRIORITY_NORMAL, "multi thread",
                             MULTI_RECEIVE_THREAD_STACK);
    std::memset(g_rate, 0, sizeof(g_rate));
    g_rate_index = 0;
    if (g_thread == THREAD_HANDLE_NONE) {
        g_thread_flag.store(false);
        return false;
    }
    return true;
}

void multi_thread_stop()
{
    if (g_thread_flag.exchange(false)) {
        thread_wait(g_thread);
        g_thread = THREAD_HANDLE_NONE;
    }
    multi_set_connection_send_callback(nullptr);
}

bool multi_thread_running()
{
    return g_thread_flag.load();
}

// ---- the pump ----

void multi_receive_pump()
{
    uint8_t buffer[1029];
    {
        os_critical_section_scope guard(multi_transport_mutex());
        transport_p2p_receive(buffer, sizeof(buffer));
    }
    uint32_t total = 0;
    for (uint32_t i = 0; i < DATAGRAMS_PER_PASS; ++i) {
        multi_address from;
        int32_t length;
        {
            os_critical_section_scope guard(multi_transport_mutex());
            length = transport_queue_take(buffer, &from);
        }
        if (length <= 0) {
            break;
        }
        multi_receive_datagram(buffer, static_cast<uint32_t>(length), &from);
        total += static_cast<uint32_t>(length) + IP_UDP_HEADER_BYTES;
    }
    if (total != 0) {
        g_rate[g_rate_index] = {total, multi_now_ms()};
        g_rate_index = (g_rate_index + 1) % RATE_RING;
    }
    multi_stream_drain_held();
}

// ---- intake ----

uint32_t multi_receive_datagram(const uint8_t* bytes, uint32_t length, const multi_address* from)
{
    if (bytes == nullptr || length < 4 || length > MULTI_RECEIVE_MAX || !datagram_valid(bytes, length)) {
        return 0;
    }
    multi_sender sender;
    sender.address = from;
    sender.connection = multi_connection_find_by_address(from);
    if (sender.connection != nullptr) {
        if (multi_session_is_idle(sender.connection->session)) {
            return 0;
        }
        sender.address = &sender.connection->address;
        const uint16_t sequence = get_be16(bytes);
        if (sequence != MULTI_SEQ_VOICE) {
            multi_connection_note_datagram(sender.connection, sequence);
        }
    }
    uint32_t offset = 2;
    multi_packet message;
    for (;;) {
        const uint16_t id = get_be16(bytes + offset);
        offset += 2;
        if (id == MULTI_BLOCK_END) {
            break;
        }
        const uint8_t count = bytes[offset++];
        if (count == 0) {
            continue;
        }
        multi_connection* const c = sender.connection;
        if (c != nullptr) {
            const bool seen = multi_connection_block_seen(c, id);
            for (uint32_t i = 0; i < count; ++i) {
                if (!multi_packet_parse_next(&message, bytes, length, &offset)) {
                    return offset;
                }
                if (!seen) {
                    multi_packet_dispatch(&message, &sender, id);
                }
            }
            multi_connection_note_block(c, id);
            continue;
        }
        // An unknown sender may only begin with "join_rel"; once a handler
        // has made it a member, the rest of the block follows.
        bool all_dispatched = true;
        for (uint32_t i = 0; i < count; ++i) {
            if (!multi_packet_parse_next(&message, bytes, length, &offset)) {
                return offset;
            }
            if (multi_packet_type_id(&message) == MULTI_TYPE_JOIN_REL || sender.connection != nullptr) {
                multi_packet_dispatch(&message, &sender, MULTI_BLOCK_END);
            } else {
                all_dispatched = false;
            }
        }
        if (all_dispatched && sender.connection != nullptr) {
            multi_connection_note_block(sender.connection, id);
        }
    }
    while (offset < length) {
        if (!multi_packet_parse_next(&message, bytes, length, &offset)) {
            break;
        }
        multi_packet_dispatch(&message, &sender, MULTI_BLOCK_END);
    }
    return offset;
}

void multi_sender_from_connection(multi_sender* sender, multi_connection* connection)
{
    sender->address = connection != nullptr ? &connection->address : nullptr;
    sender->connection = connection;
}

void multi_packet_dispatch(multi_packet* packet, multi_sender* sender, uint16_t)
{
    const multi_packet_type* const type = packet->type;
    if (type == nullptr) {
        return;
    }
    if (sender->connection != nullptr && sender->connection->in_use == 0) {
        sender->connection = nullptr;
    }
    multi_connection* local = nullptr;
    if (sender->connection != nullptr) {
        multi_session* session = sender->connection->session;
        if (session == nullptr) {
            local = multi_find_local_connection();
            if (local != nullptr) {
                sender->connection->session = local->session;
            }
        } else {
            local = session->local;
        }
        if (local == nullptr) {
            return;
        }
    } else {
        multi_session* const listening = multi_session_get_listening();
        local = listening != nullptr ? listening->local : nullptr;
        if ((type->flags & MULTI_FLAG_NEEDS_CONNECTION) != 0 &&
            ((type->flags & MULTI_FLAG_MEMBER_ONLY) != 0 || local == nullptr)) {
            return;
        }
    }
    if (type->direction == MULTI_DIR_HOST_TO_CLIENT && local != nullptr && multi_connection_is_host(local)) {
        return;
    }
    if (type->direction == MULTI_DIR_CLIENT_TO_HOST && (local == nullptr || !multi_connection_is_host(local))) {
        return;
    }
    if (type->order_stream != MULTI_NO_STREAM && sender->connection != nullptr) {
        if (!multi_stream_deliver(sender->connection, packet) && local != nullptr) {
            multi_connection_set_state(local, MULTI_STATE_NO_HOLDING);
        }
        return;
    }
    run_handler(packet, sender);
}

bool multi_stream_deliver(multi_connection* c, multi_packet* packet)
{
    const uint8_t stream = packet->type->order_stream;
    const uint16_t sequence = multi_packet_stream_seq(packet);
    if (sequence == c->expected_stream_seq[stream]) {
        ++c->expected_stream_seq[stream];
        multi_sender sender;
        multi_sender_from_connection(&sender, c);
        run_handler(packet, &sender);
        return true;
    }
    // A message whose turn has passed is a copy of one delivered already
    // (its block was resent after it was handled): holding it would only
    // fill the holding records for ever.
    if (static_cast<int16_t>(sequence - c->expected_stream_seq[stream]) < 0) {
        return true;
    }
    const uint32_t size = multi_packet_size(packet);
    multi_held_message* const record = multi_held_message_alloc(size);
    if (record == nullptr) {
        return false;
    }
    record->order_stream = stream;
    record->sequence = sequence;
    std::memcpy(record->address, &c->address, MULTI_ADDRESS_ID_BYTES);
    std::memcpy(record->bytes, multi_packet_bytes(packet), size);
    multi_held_message** link = &c->held;
    while (*link != nullptr &&
           ((*link)->order_stream < stream || ((*link)->order_stream == stream && (*link)->sequence <= sequence))) {
        if ((*link)->order_stream == stream && (*link)->sequence == sequence) {
            // Already held: the copy adds nothing.
            multi_held_message_free(record);
            return true;
        }
        link = &(*link)->next;
    }
    record->next = *link;
    *link = record;
    return true;
}

void multi_stream_drain_held()
{
    multi_connection* list[MULTI_MAX_CONNECTIONS];
    const uint32_t count = multi_connections_snapshot(list, MULTI_MAX_CONNECTIONS);
    for (uint32_t n = 0; n < count; ++n) {
        multi_connection* const c = list[n];
        if (c->held == nullptr) {
            continue;
        }
        if (c->session == nullptr) {
            return;
        }
        multi_held_message** link = &c->held;
        while (*link != nullptr) {
            multi_held_message* const record = *link;
            multi_packet message;
            if (multi_packet_parse(&message, record->bytes, record->length, 0) == 0 ||
                message.type->order_stream != record->order_stream) {
                *link = record->next;
                multi_held_message_free(record);
                continue;
            }
            if (record->sequence != c->expected_stream_seq[record->order_stream]) {
                link = &record->next;
                continue;
            }
            ++c->expected_stream_seq[record->order_stream];
            multi_sender sender;
            multi_sender_from_connection(&sender, c);
            run_handler(&message, &sender);
            *link = record->next;
            multi_held_message_free(record);
        }
    }
}

uint32_t multi_measure_receive_rate()
{
    const uint32_t now = multi_now_ms();
    uint64_t sum = 0;
    bool any = false;
    uint32_t oldest_age = 0;
    for (const rate_record& r : g_rate) {
        const uint32_t age = now - r.time;
        if (r.bytes == 0 || age >= RATE_WINDOW_MS) {
            continue;
        }
        sum += r.bytes;
        any = true;
        oldest_age = age > oldest_age ? age : oldest_age;
    }
    if (!any || oldest_age < 500) {
        return 0;
    }
    const uint64_t rate = sum * 1000 / oldest_age;
    return rate < 8192 ? 8192u : static_cast<uint32_t>(rate);
}
