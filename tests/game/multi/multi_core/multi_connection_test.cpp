#include "game/multi/multi_core/multi_connection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/multi/multi_core/multi_link.h"
#include "lib/jolib/util/time/clocks.h"
#include "multi_test_support.h"

namespace {

using connection_bytes = std::vector<uint8_t>;

std::vector<connection_bytes>& sent()
{
    static std::vector<connection_bytes> datagrams;
    return datagrams;
}

bool capture(const multi_address*, const uint8_t* data, uint32_t length, void*)
{
    sent().emplace_back(data, data + length);
    return true;
}

class multi_connection_test : public multi_test::core_fixture {
protected:
    void SetUp() override
    {
        core_fixture::SetUp();
        sent().clear();
        transport_set_impairment(&capture, nullptr);
        const multi_address peer = multi_address_udp(0x7F000001, 5000);
        c = multi_connection_create(&peer, 1, &session, nullptr, false);
        ASSERT_NE(c, nullptr);
        c->state = MULTI_STATE_LIVE;
    }
    void TearDown() override
    {
        transport_set_impairment(nullptr, nullptr);
        core_fixture::TearDown();
    }

    void queue(uint8_t type, uint32_t value, uint32_t padding = 0, multi_delivery_fn cb = nullptr, void* user = nullptr)
    {
        multi_packet p;
        ASSERT_TRUE(multi_packet_begin(&p, type));
        bitstream_write_bytes(&p.stream, &value, 4);
        bitstream_skip_write_bytes(&p.stream, padding);
        std::memset(p.storage + 7, 0, padding);
        if ((p.type->flags & MULTI_FLAG_RELIABLE) != 0) {
            ASSERT_TRUE(multi_connection_queue_reliable(c, &p, cb, user));
        } else {
            ASSERT_TRUE(multi_connection_queue_unreliable(c, &p));
        }
    }

    // Acknowledges block ids as the peer's "ack_reply" would.
    void ack(std::initializer_list<uint16_t> ids)
    {
        multi_packet p;
        ASSERT_TRUE(multi_packet_begin(&p, MULTI_TYPE_ACK_REPLY));
        const uint8_t n = static_cast<uint8_t>(ids.size());
        bitstream_write_bytes(&p.stream, &n, 1);
        for (const uint16_t id : ids) {
            bitstream_write_bytes(&p.stream, &id, 2);
        }
        multi_packet_finish(&p);
        multi_packet r;
        ASSERT_NE(multi_packet_parse(&r, multi_packet_bytes(&p), multi_packet_size(&p), 0), 0u);
        multi_sender sender{&c->address, c};
        multi_ack_reply_handler(&r, &sender);
    }

    static uint32_t count_blocks(const connection_bytes& d)
    {
        uint32_t n = 0;
        uint32_t at = 2;
        while (((d[at] << 8) | d[at + 1]) != 0xFFFF) {
            const uint8_t messages = d[at + 2];
            at += 3;
            multi_packet p;
            for (uint32_t i = 0; i < messages; ++i) {
                EXPECT_TRUE(multi_packet_parse_next(&p, d.data(), static_cast<uint32_t>(d.size()), &at));
            }
            ++n;
        }
        return n;
    }

    multi_session session;
    multi_connection* c = nullptr;
};

TEST_F(multi_connection_test, datagram_with_two_reliable_blocks_golden)
{
    EXPECT_TRUE(multi_connection_send_datagram(c, 1024));
    EXPECT_TRUE(sent().empty());  // nothing queued: no skeleton

    queue(multi_test::TYPE_RELIABLE, 0x11223344);
    multi_connection_send_datagram(c, 1024);
    ASSERT_EQ(sent().size(), 1u);
    multi_test::fake_now() += 499;
    multi_connection_send_datagram(c, 1024);
    EXPECT_EQ(sent().size(), 1u);  // block 0 is not due yet: nothing to send
    multi_test::fake_now() += 1;
    queue(multi_test::TYPE_RELIABLE, 0x55667788);
    queue(multi_test::TYPE_UNRELIABLE, 0x01020304);
    multi_connection_send_datagram(c, 1024);
    ASSERT_EQ(sent().size(), 2u);
    const connection_bytes golden = {
        0x00, 0x00,                                // sequence (warm-up: record 0)
        0x00, 0x00, 0x01,                          // block 0, one message
        0x65, 0x04, 0x00, 0x44, 0x33, 0x22, 0x11,  //   type 101, length 4
        0x00, 0x01, 0x01,                          // block 1, one message
        0x65, 0x04, 0x00, 0x88, 0x77, 0x66, 0x55,  //
        0xFF, 0xFF,                                // end of blocks
        0x64, 0x04, 0x00, 0x04, 0x03, 0x02, 0x01,  // unreliable type 100
    };
    EXPECT_EQ(sent()[1], golden);
}

TEST_F(multi_connection_test, block_filling_and_placement_budget)
{
    queue(multi_test::TYPE_RELIABLE, 1, 493);  // 500 bytes
    queue(multi_test::TYPE_RELIABLE, 2, 13);   // 20 bytes: does not fit the first block
    EXPECT_EQ(c->blocks_held, 2u);
    // A budget below the first block still places it; the second needs
    // its length + 50 more.
    multi_connection_send_datagram(c, 100);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(count_blocks(sent()[0]), 1u);
    EXPECT_EQ(sent()[0].size(), 2u + 503u + 2u);
    multi_connection_send_datagram(c, 100);
    EXPECT_EQ(count_blocks(sent().back()), 1u);  // now the second alone
    multi_test::fake_now() += 500;
    multi_connection_send_datagram(c, 503 + 2 + 20 + 3 + 50);
    EXPECT_EQ(count_blocks(sent().back()), 2u);
    for (const connection_bytes& d : sent()) {
        EXPECT_LE(d.size(), MULTI_DATAGRAM_MAX);
    }
}

TEST_F(multi_connection_test, resend_until_acknowledged_then_freed_with_callback_once)
{
    static int delivered;
    delivered = 0;
    const auto on_delivery = [](void* user) { delivered += *static_cast<int*>(user); };
    int weight = 1;
    queue(multi_test::TYPE_RELIABLE, 7, 0, on_delivery, &weight);
    multi_connection_send_datagram(c, 1024);
    for (int i = 0; i < 3; ++i) {
        multi_test::fake_now() += 500;
        multi_connection_send_datagram(c, 1024);
        EXPECT_EQ(count_blocks(sent().back()), 1u);
    }
    EXPECT_EQ(sent().size(), 4u);
    EXPECT_EQ(multi_connection_reliable_in_flight(c), 7u);
    ack({42});  // unknown id: nothing
    EXPECT_EQ(c->blocks_held, 1u);
    ack({0});
    ack({0});
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(c->blocks_held, 0u);
    multi_test::fake_now() += 500;
    multi_connection_send_datagram(c, 1024);
    EXPECT_EQ(sent().size(), 4u);
}

TEST_F(multi_connection_test, block_ids_wrap_and_skip_held_ids)
{
    c->next_block_id = 0xFFFE;
    queue(multi_test::TYPE_RELIABLE, 1);
    multi_connection_send_datagram(c, 1024);  // takes 0xFFFE
    queue(multi_test::TYPE_RELIABLE, 2);
    multi_connection_send_datagram(c, 1024);  // wraps to 0
    c->next_block_id = 0xFFFE;                // 0xFFFE is still held
    queue(multi_test::TYPE_RELIABLE, 3);
    multi_connection_send_datagram(c, 1024);
    std::vector<int32_t> ids;
    for (const multi_reliable_block* b = c->blocks; b != nullptr; b = b->next) {
        ids.push_back(b->id);
    }
    EXPECT_EQ(ids, (std::vector<int32_t>{0xFFFE, 0, 1}));
}

TEST_F(multi_connection_test, ack_reply_sends_each_id_twice_within_the_limit)
{
    for (uint16_t id = 0; id < 30; ++id) {
        multi_connection_note_block(c, id);
    }
    EXPECT_EQ(c->ack_reply_count, 30);
    std::vector<uint16_t> carried(30, 0);
    for (int tick = 0; tick < 4; ++tick) {
        const uint32_t size = multi_connection_send_ack_reply(c, 50);
        if (size == 0) {
            break;
        }
        EXPECT_LE(size, 50u);
        multi_packet r;
        ASSERT_NE(multi_packet_parse(&r, c->outgoing, c->outgoing_used, 0), 0u);
        uint8_t n = 0;
        bitstream_read_bytes(&r.stream, &n, 1);
        if (tick == 0) {
            EXPECT_EQ(n, 23);
        }
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t id = 0;
            bitstream_read_bytes(&r.stream, &id, 2);
            ++carried[id];
        }
        c->outgoing_used = 0;
    }
    EXPECT_EQ(carried, std::vector<uint16_t>(30, 2));
    EXPECT_TRUE(multi_connection_block_seen(c, 29));
    EXPECT_FALSE(multi_connection_block_seen(c, 30));
}

TEST_F(multi_connection_test, acks_carry_each_sequence_twice)
{
    for (uint16_t s = 1; s <= 3; ++s) {
        multi_connection_note_datagram(c, s);
    }
    multi_connection_note_datagram(c, MULTI_SEQ_VOICE);
    multi_connection_send_acks(c);
    multi_connection_note_datagram(c, 4);
    multi_connection_send_acks(c);
    multi_connection_send_acks(c);
    std::vector<std::vector<uint16_t>> messages;
    uint32_t offset = 0;
    multi_packet r;
    while (multi_packet_parse_next(&r, c->outgoing, c->outgoing_used, &offset)) {
        uint8_t n = 0;
        bitstream_read_bytes(&r.stream, &n, 1);
        std::vector<uint16_t> seqs(n);
        for (uint16_t& s : seqs) {
            bitstream_read_bytes(&r.stream, &s, 2);
        }
        messages.push_back(seqs);
    }
    EXPECT_EQ(messages, (std::vector<std::vector<uint16_t>>{{1, 2, 3}, {1, 2, 3, 4}, {4}}));
}

TEST_F(multi_connection_test, sequences_advance_only_after_warm_up_and_acks_measure_delay)
{
    queue(multi_test::TYPE_UNRELIABLE, 1);
    multi_connection_send_datagram(c, 1024);
    queue(multi_test::TYPE_UNRELIABLE, 2);
    multi_connection_send_datagram(c, 1024);
    EXPECT_EQ(sent()[0][1], 0);
    EXPECT_EQ(sent()[1][1], 0);
    multi_test::fake_now() += MULTI_WARM_UP_MS;
    for (int i = 0; i < 3; ++i) {
        queue(multi_test::TYPE_UNRELIABLE, 3);
        multi_connection_send_datagram(c, 1024);
    }
    EXPECT_EQ(sent()[2][1], 0);  // sent on record 0, then a new record opens
    EXPECT_EQ(sent()[3][1], 1);
    EXPECT_EQ(sent()[4][1], 2);

    multi_test::fake_now() += 80;
    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, MULTI_TYPE_ACKS));
    const uint8_t n = 1;
    const uint16_t seq = 1;
    bitstream_write_bytes(&p.stream, &n, 1);
    bitstream_write_bytes(&p.stream, &seq, 2);
    multi_packet_finish(&p);
    multi_sender sender{&c->address, c};
    multi_packet_parse(&p, p.storage, multi_packet_size(&p), 0);
    multi_acks_handler(&p, &sender);
    // Half the 80 ms round trip goes into the delay-sample ring.
    EXPECT_EQ(c->rtt_count, 1u);
    EXPECT_EQ(c->rtt_samples[0], 40);
    multi_sender stranger{&c->address, nullptr};
    multi_acks_handler(&p, &stranger);  // no connection: ignored, no crash
}

TEST_F(multi_connection_test, voice_leaves_in_its_own_datagram_first)
{
    multi_packet voice;
    ASSERT_TRUE(multi_packet_begin(&voice, MULTI_TYPE_VOICE));
    const uint32_t sample = 0xABCD;
    bitstream_write_bytes(&voice.stream, &sample, 4);
    multi_packet_finish(&voice);
    ASSERT_TRUE(multi_connection_add_unreliable(c, multi_packet_bytes(&voice), multi_packet_size(&voice)));
    queue(multi_test::TYPE_UNRELIABLE, 5);
    multi_connection_send_voice_datagram(c);
    multi_connection_send_datagram(c, 1024);
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0], (connection_bytes{0xFF, 0xFF, 0xFF, 0xFF, 2, 4, 0, 0xCD, 0xAB, 0, 0}));
    EXPECT_EQ(sent()[1], (connection_bytes{0, 0, 0xFF, 0xFF, 100, 4, 0, 5, 0, 0, 0}));
}

TEST_F(multi_connection_test, queue_limits_set_the_end_states)
{
    // A message a block cannot hold is refused without ending the member.
    const std::vector<uint8_t> huge(600, 0);
    EXPECT_EQ(multi_connection_add_reliable(c, huge.data(), 600, nullptr, nullptr), nullptr);
    EXPECT_EQ(c->state, MULTI_STATE_LIVE);
    // Out of blocks: state 9, and the state then stays.
    for (uint32_t i = 0; i < MULTI_BLOCKS_PER_CONNECTION; ++i) {
        queue(multi_test::TYPE_RELIABLE, i, 493);
    }
    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, multi_test::TYPE_RELIABLE));
    bitstream_skip_write_bytes(&p.stream, 500);
    EXPECT_FALSE(multi_connection_queue_reliable(c, &p, nullptr, nullptr));
    EXPECT_EQ(c->state, MULTI_STATE_NO_BLOCK);
    multi_connection_set_state(c, MULTI_STATE_SEND_FAILED);
    EXPECT_EQ(c->state, MULTI_STATE_NO_BLOCK);
    EXPECT_FALSE(multi_connection_send_datagram(c, 1024));
    // A failed send ends a live connection with state 5.
    multi_connection_release(c);
    const multi_address peer = multi_address_udp(0x7F000001, 5001);
    c = multi_connection_create(&peer, 1, &session, nullptr, false);
    c->state = MULTI_STATE_LIVE;
    transport_set_impairment([](const multi_address*, const uint8_t*, uint32_t, void*) { return false; }, nullptr);
    queue(multi_test::TYPE_UNRELIABLE, 1);
    multi_connection_send_datagram(c, 1024);
    EXPECT_EQ(c->state, MULTI_STATE_SEND_FAILED);
}

TEST_F(multi_connection_test, filler_pads_to_the_budget_only_while_probing)
{
    struct row {
        int32_t game_ms_advance;  // after entering the game
        uint32_t budget;
        uint32_t size;  // of the datagram
    };
    const row rows[] = {
        {0, 1024, 11},       // not settled: no filler
        {10000, 1024, 600},  // settled and probing: up to the window budget
        {0, 300, 300},       // the send pass's budget is smaller
        {0, 13, 11},         // no room for a filler header
        {0, 14, 11},         // exactly 3 bytes: a filler would be empty
        {0, 15, 15},         // the smallest filler: one body byte
        {20000, 1024, 11},   // the 30 s probe window has closed
    };
    multi_set_in_game(true);
    for (const row& r : rows) {
        clocks_advance(static_cast<float>(r.game_ms_advance));
        // A window budget of 600 bytes with nothing sent in it yet.
        c->bandwidth.budget = 8 * 600;
        for (int32_t& slot : c->bandwidth.slots) {
            slot = 0;
        }
        sent().clear();
        queue(multi_test::TYPE_UNRELIABLE, 5);
        multi_connection_send_datagram(c, r.budget);
        ASSERT_EQ(sent().size(), 1u);
        const connection_bytes& d = sent()[0];
        EXPECT_EQ(d.size(), r.size) << r.budget;
        // Whatever the padding, the datagram parses to its last byte.
        uint32_t at = 4;
        multi_packet p;
        uint32_t messages = 0;
        while (multi_packet_parse_next(&p, d.data(), static_cast<uint32_t>(d.size()), &at)) {
            ++messages;
            if (messages == 2) {
                EXPECT_EQ(multi_packet_type_id(&p), MULTI_TYPE_BULLTACO);
            }
        }
        EXPECT_EQ(at, d.size());
        EXPECT_EQ(messages, r.size > 11 ? 2u : 1u);
    }
    multi_set_in_game(false);
    multi_clear_in_game();
}

}  // namespace
