#include "game/multi/multi_core/multi_transport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/os/os.h"

namespace {

TEST(multi_transport, queue_keeps_160_in_arrival_order_and_drops_the_rest)
{
    ASSERT_TRUE(transport_init_any_port(nullptr));
    transport_queue_flush();
    for (uint32_t i = 0; i < MULTI_QUEUE_SLOTS + 1; ++i) {
        const multi_address from = multi_address_udp(0x7F000001, static_cast<uint16_t>(1000 + i));
        const uint32_t body = i;
        transport_queue_put(&body, 4, &from);
    }
    uint8_t buffer[1029];
    multi_address from;
    for (uint32_t i = 0; i < MULTI_QUEUE_SLOTS; ++i) {
        ASSERT_EQ(transport_queue_take(buffer, &from), 4);
        uint32_t body;
        std::memcpy(&body, buffer, 4);
        EXPECT_EQ(body, i);
        EXPECT_EQ(uint32_t{from.port}, 1000 + i);
        EXPECT_EQ(uint32_t{from.tag}, 255u);
    }
    EXPECT_FALSE(transport_queue_has_data());
    EXPECT_EQ(transport_queue_take(buffer, &from), 0);
    transport_shutdown();
}

TEST(multi_transport, sends_above_1024_bytes_are_refused_on_both_carriers)
{
    ASSERT_TRUE(transport_init_any_port(nullptr));
    uint8_t big[1025] = {};
    const multi_address udp = multi_address_udp(0x7F000001, transport_local_port());
    multi_address p2p;
    multi_address_clear(&p2p);
    EXPECT_FALSE(transport_send(&udp, big, 1025));
    EXPECT_FALSE(transport_send(&p2p, big, 1025));
    EXPECT_TRUE(transport_send(&udp, big, 1024));
    EXPECT_FALSE(transport_send(&p2p, big, 10));  // no valid product user id
    const multi_address no_port = multi_address_udp(0x7F000001, 0);
    EXPECT_FALSE(transport_send(&no_port, big, 10));
    transport_shutdown();
}

TEST(multi_transport, oversize_udp_datagrams_are_dropped_whole)
{
    ASSERT_TRUE(transport_init_any_port(nullptr));
    transport_queue_flush();
    os_udp_socket* const peer = os_udp_open(0, 32768);
    ASSERT_NE(peer, nullptr);
    uint8_t big[1400];
    std::memset(big, 0xAB, sizeof(big));
    const uint16_t port = transport_local_port();
    ASSERT_TRUE(os_udp_send(peer, 0x7F000001, port, big, sizeof(big)));
    ASSERT_TRUE(os_udp_send(peer, 0x7F000001, port, big, MULTI_RECEIVE_MAX));
    ASSERT_TRUE(os_udp_send(peer, 0x7F000001, port, big, 1));
    std::vector<int32_t> lengths;
    for (int i = 0; i < 200 && lengths.size() < 2; ++i) {  // at most 2 s of loopback latency
        if (transport_wait_readable(10000) > 0) {
            transport_udp_receive();
        }
        uint8_t buffer[1029];
        multi_address from;
        while (const int32_t length = transport_queue_take(buffer, &from)) {
            EXPECT_EQ(uint16_t{from.port}, os_udp_local_port(peer));
            lengths.push_back(length);
        }
    }
    EXPECT_EQ(lengths, (std::vector<int32_t>{static_cast<int32_t>(MULTI_RECEIVE_MAX), 1}));
    os_udp_close(peer);
    transport_shutdown();
}

TEST(multi_transport, address_equality)
{
    const multi_address a = multi_address_udp(0x7F000001, 4200);
    multi_address b = a;
    b.kind = 1;
    EXPECT_TRUE(multi_address_equal(&a, &b));
    b.port = 4201;
    EXPECT_FALSE(multi_address_equal(&a, &b));
    EXPECT_FALSE(multi_address_same_peer(&a, &b));
    multi_address p2p;
    multi_address_clear(&p2p);
    EXPECT_TRUE(multi_address_equal(&p2p, &a));  // no id: matches anything
}

}  // namespace
