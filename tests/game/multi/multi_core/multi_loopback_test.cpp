// Reliable and ordered delivery over the real UDP transport on 127.0.0.1,
// with a lossy, duplicating, delaying link below the transport. The
// connection sends to its own socket, so one record is both the sender and
// the receiver of every block and every acknowledgement.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "coop_node/lossy_link.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_network.h"
#include "game/multi/multi_core/multi_receive.h"
#include "game/multi/multi_core/multi_transport.h"
#include "multi_test_support.h"

namespace {

// The lossy link, watching each block's sends on top.
struct impaired_link : lossy_link {
    impaired_link() { random.seed(1234); }
    std::map<uint16_t, uint32_t> last_block_send;  // block id -> fake time
    uint32_t early_resends = 0;
    uint32_t datagrams = 0;
};

bool loopback_impair(const multi_address* to, const uint8_t* raw_bytes, uint32_t length, void* user)
{
    impaired_link& link = *static_cast<impaired_link*>(user);
    const uint32_t now = multi_test::fake_clock();
    ++link.datagrams;
    // Watch the blocks as they leave: a resend must wait 500 ms.
    uint32_t at = 2;
    while (at + 2 <= length && ((raw_bytes[at] << 8) | raw_bytes[at + 1]) != 0xFFFF) {
        const uint16_t id = static_cast<uint16_t>((raw_bytes[at] << 8) | raw_bytes[at + 1]);
        const uint8_t count = raw_bytes[at + 2];
        at += 3;
        multi_packet p;
        for (uint32_t i = 0; i < count; ++i) {
            multi_packet_parse_next(&p, raw_bytes, length, &at);
        }
        const auto last = link.last_block_send.find(id);
        if (last != link.last_block_send.end() && now - last->second < MULTI_RESEND_MS) {
            ++link.early_resends;
        }
        link.last_block_send[id] = now;
    }
    lossy_link_take(link, to, raw_bytes, length, now);
    return true;
}

class multi_loopback_test : public multi_test::core_fixture {};

TEST_F(multi_loopback_test, ten_thousand_reliable_messages_arrive_once_and_in_order)
{
    constexpr uint32_t MESSAGES = 10000;
    ASSERT_TRUE(transport_init_any_port(nullptr));
    impaired_link link;
    transport_set_impairment(&loopback_impair, &link);
    ASSERT_TRUE(multi_thread_start());

    multi_session session;
    session.state = MULTI_SESSION_STARTED;
    session.target_state = MULTI_SESSION_STARTED;
    const multi_address none = multi_address_udp(0, 0);
    const multi_address self = multi_address_udp(0x7F000001, transport_local_port());
    multi_connection* const local = multi_connection_create(&none, 0, &session, nullptr, true);
    multi_connection* const peer = multi_connection_create(&self, 1, &session, nullptr, false);
    ASSERT_NE(peer, nullptr);
    local->state = MULTI_STATE_LIVE;
    peer->state = MULTI_STATE_LIVE;
    session.local = local;
    session.host = local;

    std::mt19937 sizes(99);
    std::uniform_int_distribution<uint32_t> padding(0, 300);
    uint32_t queued = 0;
    uint32_t last_ordered = 0;
    bool ordered_in_order = true;
    std::vector<uint8_t> seen(MESSAGES, 0);
    const auto started = std::chrono::steady_clock::now();
    // Counts what the pump delivered.
    const auto take_delivered = [&] {
        for (const auto& e : multi_test::log()) {
            if (e.value >= MESSAGES) {
                ADD_FAILURE() << "message " << e.value << " was never sent";
                continue;
            }
            ++seen[e.value];
            if (e.type == multi_test::TYPE_ORDERED) {
                if (e.value != 0 && e.value != last_ordered + 3) {
                    ordered_in_order = false;
                }
                last_ordered = e.value;
            }
        }
        multi_test::log().clear();
    };
    for (uint32_t step = 0; step < 200000; ++step) {
        multi_test::fake_now() += 10;
        // Keep few blocks in flight, as the send pass's budget would.
        while (queued < MESSAGES && peer->blocks_held < 16) {
            multi_packet p;
            const uint8_t type = queued % 3 == 0 ? multi_test::TYPE_ORDERED : multi_test::TYPE_RELIABLE;
            ASSERT_TRUE(multi_packet_begin(&p, type));
            bitstream_write_bytes(&p.stream, &queued, 4);
            const uint32_t pad = padding(sizes) % (p.stream.capacity - p.stream.write_byte_count - 4);
            bitstream_skip_write_bytes(&p.stream, pad);
            std::memset(p.storage + p.stream.write_byte_count - pad, 0x5A, pad);
            ASSERT_TRUE(multi_connection_queue_reliable(peer, &p, nullptr, nullptr));
            ++queued;
        }
        lossy_link_release_due(link, multi_test::fake_clock());
        // Give the receive thread a moment to move what arrived.
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        multi_receive_pump();
        take_delivered();
        multi_connection_send_ack_reply(peer, 50);
        multi_connection_send_acks(peer);
        multi_connection_send_datagram(peer, MULTI_DATAGRAM_MAX);
        if (queued == MESSAGES && peer->blocks_held == 0) {
            break;
        }
        ASSERT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));
    }
    // The last datagrams may be acknowledged by the receive thread before the
    // pump hands their messages over: give it a moment to finish.
    for (int wait = 0; wait < 200 && std::count(seen.begin(), seen.end(), 0) != 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        multi_receive_pump();
        take_delivered();
    }
    multi_thread_stop();
    transport_set_impairment(nullptr, nullptr);
    transport_shutdown();

    EXPECT_EQ(queued, MESSAGES);
    EXPECT_EQ(peer->blocks_held, 0u);
    EXPECT_EQ(peer->state, MULTI_STATE_LIVE);
    uint32_t once = 0;
    for (const uint8_t count : seen) {
        once += count == 1 ? 1 : 0;
    }
    EXPECT_EQ(once, MESSAGES);
    EXPECT_TRUE(ordered_in_order);
    EXPECT_EQ(link.oversize, 0u);
    EXPECT_EQ(link.early_resends, 0u);
    EXPECT_GT(link.datagrams, 100u);
}

TEST_F(multi_loopback_test, receive_thread_stops_twice_safely)
{
    ASSERT_TRUE(transport_init_any_port(nullptr));
    ASSERT_TRUE(multi_thread_start());
    EXPECT_TRUE(multi_thread_running());
    multi_thread_stop();
    multi_thread_stop();
    EXPECT_FALSE(multi_thread_running());
    transport_shutdown();
}

}  // namespace

namespace {

TEST(multi_network, start_and_stop_without_online_services)
{
    multi_set_udp_port(0);
    multi_network_start();
    multi_network_start();  // once
    EXPECT_TRUE(multi_network_started());
    EXPECT_TRUE(transport_socket_open());
    EXPECT_NE(transport_local_port(), 0);
    EXPECT_FALSE(multi_online_platform_exists());
    EXPECT_TRUE(multi_thread_running());
    multi_network_tick();
    multi_network_stop();
    multi_network_stop();
    EXPECT_FALSE(transport_started());
    EXPECT_FALSE(multi_thread_running());
    multi_set_udp_port(MULTI_DEFAULT_PORT);
}

}  // namespace
