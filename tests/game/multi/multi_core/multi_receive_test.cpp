#include "game/multi/multi_core/multi_receive.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_transport.h"
#include "multi_test_support.h"
#include "multi_wire_support.h"

namespace {

using receive_bytes = std::vector<uint8_t>;
using multi_test::log;

// One message of a test type with a 32-bit body; ordered types get `seq`.
receive_bytes message(uint8_t type, uint32_t value, uint16_t seq = 0)
{
    multi_packet p;
    EXPECT_TRUE(multi_packet_begin(&p, type));
    multi_packet_set_stream_seq(&p, seq);
    bitstream_write_bytes(&p.stream, &value, 4);
    multi_packet_finish(&p);
    return receive_bytes(multi_packet_bytes(&p), multi_packet_bytes(&p) + multi_packet_size(&p));
}

using multi_test::block;
using multi_test::datagram;

class multi_receive_test : public multi_test::core_fixture {
protected:
    void SetUp() override
    {
        core_fixture::SetUp();
        session.state = MULTI_SESSION_STARTED;
        session.target_state = MULTI_SESSION_STARTED;
        const multi_address none = multi_address_udp(0, 0);
        local = multi_connection_create(&none, 0, &session, nullptr, true);
        remote = multi_connection_create(&peer, 1, &session, nullptr, false);
        ASSERT_NE(remote, nullptr);
        local->state = MULTI_STATE_LIVE;
        remote->state = MULTI_STATE_LIVE;
        session.local = local;
        session.host = local;
    }

    void receive(const receive_bytes& d, const multi_address& from)
    {
        multi_receive_datagram(d.data(), uint32_t(d.size()), &from);
    }

    std::vector<uint32_t> values() const
    {
        std::vector<uint32_t> v;
        for (const auto& e : log()) {
            v.push_back(e.value);
        }
        return v;
    }

    multi_session session;
    multi_connection* local = nullptr;
    multi_connection* remote = nullptr;
    const multi_address peer = multi_address_udp(0x7F000001, 5000);
    const multi_address stranger = multi_address_udp(0x7F000001, 6000);
};

TEST_F(multi_receive_test, malformed_datagrams_are_dropped_whole)
{
    const receive_bytes good = message(multi_test::TYPE_UNRELIABLE, 1);
    const receive_bytes rel = message(multi_test::TYPE_RELIABLE, 2);
    receive_bytes trailing = datagram(1, {{0, {rel}}}, {good});
    trailing.push_back(0x00);
    receive_bytes cut = datagram(1, {{0, {rel}}}, {good});
    cut.pop_back();
    receive_bytes bad_count = datagram(1, {{0, {rel}}}, {good});
    bad_count[4] = 2;  // announces two messages, holds one
    receive_bytes bad_type = datagram(1, {{0, {rel}}}, {good});
    bad_type[5] = 120;  // unregistered type inside a block
    const std::vector<receive_bytes> cases = {
        {0x00, 0x01, 0xFF},              // shorter than 4 bytes
        {0x00, 0x01, 0x00, 0x00, 0x01},  // block without terminator
        trailing,
        cut,
        bad_count,
        bad_type,
        datagram(1, {}, {receive_bytes{100, 0xFF, 0xFF}}),  // length past the end
    };
    for (const receive_bytes& d : cases) {
        receive(d, peer);
        EXPECT_TRUE(log().empty()) << d.size();
        EXPECT_EQ(remote->ack_reply_count, 0);
        EXPECT_EQ(remote->seqs_to_ack_count, 0);
    }
    // Four bytes: a sequence and the end of blocks, nothing to dispatch.
    receive(receive_bytes{0x00, 0x07, 0xFF, 0xFF}, peer);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(remote->seqs_to_ack_count, 1);
    receive(datagram(2, {{0, {rel}}}, {good}), peer);
    EXPECT_EQ(values(), (std::vector<uint32_t>{2, 1}));
}

TEST_F(multi_receive_test, duplicate_blocks_dispatch_once_and_are_acknowledged_each_time)
{
    const receive_bytes d = datagram(
        1, {{5, {message(multi_test::TYPE_RELIABLE, 10), message(multi_test::TYPE_RELIABLE, 11)}}, {6, {}}}, {});
    receive(d, peer);
    receive(d, peer);
    EXPECT_EQ(values(), (std::vector<uint32_t>{10, 11}));
    EXPECT_EQ(remote->ack_reply_count, 2);
    EXPECT_EQ(log()[0].from, remote);
}

TEST_F(multi_receive_test, unknown_senders_may_only_begin_a_join)
{
    multi_packet_table_clear();
    multi_core_register_packets();
    multi_packet_register(multi_test::TYPE_RELIABLE, "t_rel", nullptr, multi_test::record_handler, 2, 5,
                          MULTI_NO_STREAM);
    multi_packet_register(multi_test::TYPE_UNRELIABLE, "t_unrel", nullptr, multi_test::record_handler, 2, 0,
                          MULTI_NO_STREAM);
    multi_packet_register(103, "t_member", nullptr, multi_test::record_handler, 2, 6, MULTI_NO_STREAM);
    multi_packet_register(104, "t_local", nullptr, multi_test::record_handler, 2, 4, MULTI_NO_STREAM);

    receive(datagram(0, {{1, {message(multi_test::TYPE_RELIABLE, 1)}}},
                     {message(multi_test::TYPE_UNRELIABLE, 2), message(103, 3), message(104, 4)}),
            stranger);
    // The reliable one and the member-only one are dropped; the one that
    // needs a local connection in a session waits for a listening session.
    EXPECT_EQ(values(), (std::vector<uint32_t>{2}));
    log().clear();
    multi_session_set_listening(&session);
    receive(datagram(0, {}, {message(104, 4)}), stranger);
    EXPECT_EQ(values(), (std::vector<uint32_t>{4}));
    // "ack_reply" from a stranger never reaches a connection's blocks.
    const uint8_t ack[] = {0, 0, 0xFF, 0xFF, MULTI_TYPE_ACK_REPLY, 3, 0, 1, 0, 0};
    receive(receive_bytes(ack, ack + sizeof(ack)), stranger);
}

TEST_F(multi_receive_test, direction_rules)
{
    multi_packet_register(105, "t_to_client", nullptr, multi_test::record_handler, MULTI_DIR_HOST_TO_CLIENT, 6,
                          MULTI_NO_STREAM);
    multi_packet_register(106, "t_to_host", nullptr, multi_test::record_handler, MULTI_DIR_CLIENT_TO_HOST, 6,
                          MULTI_NO_STREAM);
    receive(datagram(1, {}, {message(105, 1), message(106, 2)}), peer);
    EXPECT_EQ(values(), (std::vector<uint32_t>{2}));  // this machine hosts
    log().clear();
    session.host = remote;
    receive(datagram(1, {}, {message(105, 1), message(106, 2)}), peer);
    EXPECT_EQ(values(), (std::vector<uint32_t>{1}));
}

TEST_F(multi_receive_test, ordered_messages_are_delivered_in_sequence)
{
    receive(datagram(1, {{1, {message(multi_test::TYPE_ORDERED, 102, 2)}}}, {}), peer);
    receive(datagram(1, {{2, {message(multi_test::TYPE_ORDERED, 101, 1)}}}, {}), peer);
    receive(datagram(1, {{3, {message(multi_test::TYPE_ORDERED, 100, 0)}}}, {}), peer);
    EXPECT_EQ(values(), (std::vector<uint32_t>{100}));
    multi_stream_drain_held();
    EXPECT_EQ(values(), (std::vector<uint32_t>{100, 101, 102}));
    EXPECT_EQ(multi_held_free_records(), MULTI_HELD_RECORDS);
    // A copy of a message already delivered (its block's id forgotten) is
    // not held for ever.
    receive(datagram(1, {{900, {message(multi_test::TYPE_ORDERED, 101, 1)}}}, {}), peer);
    EXPECT_EQ(multi_held_free_records(), MULTI_HELD_RECORDS);
    EXPECT_EQ(values().size(), 3u);
}

TEST_F(multi_receive_test, idle_sessions_ignore_datagrams)
{
    // Idle: no online session, nothing under way, the state at its target.
    session.state = MULTI_SESSION_OFFLINE;
    session.target_state = MULTI_SESSION_OFFLINE;
    receive(datagram(1, {{1, {message(multi_test::TYPE_RELIABLE, 1)}}}, {}), peer);
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(remote->ack_reply_count, 0);
}

}  // namespace

namespace {

class multi_receive_rate_test : public multi_test::core_fixture {};

TEST_F(multi_receive_rate_test, rate_needs_half_a_second_of_records_and_has_a_floor)
{
    ASSERT_TRUE(transport_init_any_port(nullptr));
    const multi_address from = multi_address_udp(0x7F000001, 7000);
    // 1,000 bytes: the block terminator and one filler message.
    const uint8_t datagram[1000] = {0, 1, 0xFF, 0xFF, MULTI_TYPE_BULLTACO, 0xE1, 0x03};
    // A pass without datagrams writes no record.
    multi_receive_pump();
    EXPECT_EQ(multi_measure_receive_rate(), 0u);
    const auto pass_with = [&](uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            transport_queue_put(datagram, sizeof(datagram), &from);
        }
        multi_receive_pump();
    };
    pass_with(1);
    multi_test::fake_now() += 499;
    pass_with(1);
    EXPECT_EQ(multi_measure_receive_rate(), 0u);  // 0.499 s of records
    multi_test::fake_now() += 1;
    EXPECT_EQ(multi_measure_receive_rate(), 8192u);  // 2 x 1,028 bytes in 0.5 s: the floor
    pass_with(32);
    EXPECT_EQ(multi_measure_receive_rate(), 34u * 1028u * 2u);
    multi_test::fake_now() += 10000;
    EXPECT_EQ(multi_measure_receive_rate(), 0u);  // every record older than 10 s
    transport_shutdown();
}

}  // namespace
