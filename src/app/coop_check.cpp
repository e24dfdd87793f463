// The co-op core section of the self-check: reliable ordered messages over
// the real UDP transport on 127.0.0.1, then the core hosting a LAN session.
//
// A process owns one transport socket, so the two connection records share
// it: the local record stands for this machine and the peer record's
// address is the socket's own port, which makes every message, block and
// acknowledgement travel through the loopback interface and come back in
// through the receive thread.
#include "app/coop_check.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "game/gamewide/core_pools.h"
#include "game/multi/multi_core/bitstream.h"
#include "game/multi/multi_core/delta_compression/dc_announce.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/delta_compression/dc_registration.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_receive.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/multi_transport.h"
#include "lib/jolib/util/memory/mempool.h"
#include "platform/online/online_sdk_local.h"
#include "platform/os/os.h"

namespace {

// A type above the core's own range, reliable and on an order stream.
constexpr uint8_t k_type_ordered = 120;
constexpr uint8_t k_order_stream = 3;
constexpr uint32_t k_messages = 8;
constexpr uint32_t k_loopback = 0x7F000001u;  // 127.0.0.1
// The whole exchange takes a few milliseconds; past this it has failed.
constexpr uint64_t k_limit_ticks = os_perf_frequency();

// What the handler saw, in arrival order. The handler runs on this thread,
// from multi_receive_pump.
struct arrivals {
    uint32_t values[64] = {};
    uint32_t count = 0;
    bool from_peer = true;
};
arrivals g_arrivals;
multi_connection* g_peer = nullptr;

void take_message(multi_packet* packet, multi_sender* sender)
{
    uint32_t value = 0xFFFFFFFFu;
    bitstream_read_bytes(&packet->stream, &value, 4);
    if (g_arrivals.count < sizeof g_arrivals.values / sizeof g_arrivals.values[0]) {
        g_arrivals.values[g_arrivals.count] = value;
    }
    ++g_arrivals.count;
    g_arrivals.from_peer = g_arrivals.from_peer && sender && sender->connection == g_peer;
}

bool arrived_once_in_order()
{
    if (g_arrivals.count != k_messages || !g_arrivals.from_peer) {
        return false;
    }
    for (uint32_t i = 0; i < k_messages; ++i) {
        if (g_arrivals.values[i] != i) {
            return false;
        }
    }
    return true;
}

// Queues the messages and runs the send and receive passes until every
// block is acknowledged or the time is up. The messages that could be
// queued.
uint32_t exchange(multi_connection* peer, uint64_t& elapsed_ticks)
{
    uint32_t queued = 0;
    for (uint32_t i = 0; i < k_messages; ++i) {
        multi_packet p;
        if (!multi_packet_begin(&p, k_type_ordered)) {
            break;
        }
        bitstream_write_bytes(&p.stream, &i, 4);
        if (!multi_connection_queue_reliable(peer, &p, nullptr, nullptr)) {
            break;
        }
        ++queued;
    }
    const uint64_t start = os_perf_counter();
    for (;;) {
        multi_connection_send_ack_reply(peer, 50);
        multi_connection_send_acks(peer);
        multi_connection_send_datagram(peer, MULTI_DATAGRAM_MAX);
        // The receive thread moves what arrives into the queue meanwhile.
        os_sleep_ms(1);
        multi_receive_pump();
        elapsed_ticks = os_perf_counter() - start;
        if ((g_arrivals.count >= queued && peer->blocks_held == 0) || elapsed_ticks > k_limit_ticks) {
            break;
        }
    }
    return queued;
}

// The replication engine in the hosted session: its pools over a block of
// the heap, replication started (synced system 1), the hello exchange done
// at once with no other member, one tick to value 2, then stopped.
void check_replication(check_counter& c, multi_session* session)
{
    std::vector<uint8_t> block(DC_ENGINE_POOL_BYTES);
    mempool pool(block.data(), block.size(), "self-check replication", 16, 0);
    const bool registered = dc_register_all_types(&pool);
    dc_start(session, DC_REPLICATION_SYSTEM_ID);
    const bool complete = dc_hello_complete();
    dc_tick();
    const bool running = registered && complete && dc_replication_running() && !dc_is_suspended();
    const uint32_t pool_kib = static_cast<uint32_t>(DC_ENGINE_POOL_BYTES / 1024);
    dc_stop();
    dc_unregister_all_types(&pool);
    report_text(c, running && !dc_replication_exists(),
                "replication engine: %u entries, %u object states and the baseline pool in %u KiB; started in the "
                "session, hello complete, running at value 2, stopped",
                DC_ENTRY_CAPACITY, DC_OBJECT_STATE_CAPACITY, pool_kib);
}

// The core itself: started over the co-op pool, a LAN session hosted on
// 127.0.0.1 (the check does not depend on the machine's network), a few
// passes, then the two stop phases.
void check_core_session(check_counter& c)
{
    constexpr uint32_t passes = 5;
    constexpr uint32_t stop_limit = 100;
    memory_create_core_pools();
    multi_set_local_ipv4(k_loopback);
    multi_core_start();
    multi_session* const session = multi_session_create();
    multi_session_settings settings;
    multi_session_settings_init(&settings);
    settings.closed = 0;
    settings.max_members = 2;
    settings.flags = MULTI_SESSION_FLAG_LAN;
    int32_t hosted = MULTI_FAILED;
    if (session != nullptr) {
        multi_session_set_current(session);
        multi_session_set_listening(session);
        hosted = multi_session_host(session, &settings);
    }
    const bool hosting =
        hosted == MULTI_DONE && multi_session_hosting(session) && session->state == MULTI_SESSION_CREATED;
    for (uint32_t i = 0; i < passes; ++i) {
        multi_process();
    }
    if (hosting) {
        check_replication(c, session);
    }
    multi_core_stop_begin();
    uint32_t waited = 0;
    while (!multi_core_all_sessions_idle() && waited < stop_limit) {
        multi_process();
        ++waited;
    }
    const bool idle = multi_core_all_sessions_idle();
    multi_core_stop_finish();
    multi_set_local_ipv4(0);
    report_text(c, hosting && idle && !multi_core_running(),
                "core started, LAN session hosted on 127.0.0.1 as member 0, %u passes, stopped in two phases "
                "(sessions idle after %u more)",
                passes, waited);
}

// The local online layer's packet form and its reach: a packet written by
// its writer reads back whole, a byte more is refused, and only loopback
// and private addresses may be sent to.
void check_online_layer(check_counter& c)
{
    online_local_packet packet;
    std::snprintf(packet.sender, sizeof(packet.sender), "%s", "0123456789abcdef0123456789abcdef");
    std::snprintf(packet.socket_name, sizeof(packet.socket_name), "%s", "CHAT");
    const uint8_t payload[3] = {1, 2, 3};
    packet.payload = payload;
    packet.payload_size = sizeof(payload);
    uint8_t frame[ONLINE_LOCAL_PACKET_MAX + 1];
    const uint32_t size = online_local_packet_write(packet, frame, ONLINE_LOCAL_PACKET_MAX);
    online_local_packet back;
    const bool whole = size != 0 && online_local_packet_read(frame, size, &back) && back.payload_size == 3 &&
                       !online_local_packet_read(frame, size + 1, &back);
    const bool reach = online_local_address_allowed(k_loopback) && online_local_address_allowed(0xC0A80001u) &&
                       !online_local_address_allowed(0xC0000201u) && !online_local_address_allowed(0x08080808u);
    report_text(c, whole && reach,
                "local online layer: a %u-byte peer packet reads back whole, a trailing byte is refused, and only "
                "loopback and private addresses are reachable",
                size);
}

}  // namespace

void check_coop(check_counter& c)
{
    check_online_layer(c);
    g_arrivals = arrivals{};
    multi_packet_table_clear();
    multi_core_register_packets();
    const bool registered = multi_packet_register(k_type_ordered, "selfcheck", nullptr, take_message, MULTI_DIR_BOTH,
                                                  MULTI_FLAG_RELIABLE | MULTI_FLAG_NEEDS_CONNECTION, k_order_stream);
    multi_connections_init_pools();

    const bool bound = transport_init_any_port(nullptr) && transport_socket_open();
    const uint16_t port = bound ? transport_local_port() : 0;
    report_text(c, bound && port != 0, "UDP transport bound to a free port on 127.0.0.1 (%u)", unsigned{port});
    const bool receiving = registered && bound && port != 0 && multi_thread_start();
    if (!receiving) {
        c.report(false, "reliable ordered messages over UDP (no message type, socket or receive thread)");
        transport_shutdown();
        multi_connections_shutdown();
        multi_packet_table_clear();
        return;
    }

    multi_session session;
    session.state = MULTI_SESSION_STARTED;
    session.target_state = MULTI_SESSION_STARTED;
    const multi_address none = multi_address_udp(0, 0);
    const multi_address self = multi_address_udp(k_loopback, port);
    multi_connection* const local = multi_connection_create(&none, 0, &session, nullptr, true);
    multi_connection* const peer = multi_connection_create(&self, 1, &session, nullptr, false);
    g_peer = peer;
    uint32_t queued = 0;
    uint64_t elapsed = 0;
    if (local && peer) {
        local->state = MULTI_STATE_LIVE;
        peer->state = MULTI_STATE_LIVE;
        session.local = local;
        session.host = local;
        queued = exchange(peer, elapsed);
    }
    report_text(c, queued == k_messages && arrived_once_in_order() && peer && peer->blocks_held == 0,
                "%u of %u reliable ordered messages arrived once each and in order, all acknowledged (%.1f ms)",
                g_arrivals.count, k_messages, static_cast<double>(elapsed) * 1000.0 / os_perf_frequency());

    multi_thread_stop();
    transport_shutdown();
    multi_connections_shutdown();
    g_peer = nullptr;
    check_core_session(c);
    multi_packet_table_clear();
}
