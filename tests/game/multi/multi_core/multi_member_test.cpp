#include "game/multi/multi_core/multi_member.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "multi_test_support.h"

namespace {

// This machine (index 0) and one remote member (index 1) in one session.
class multi_member_test : public multi_test::core_fixture {
protected:
    void SetUp() override
    {
        core_fixture::SetUp();
        multi_test::two_member_session(session, local, remote);
    }

    // Runs the handler of `type` over a message with the given body, as
    // received from `from`.
    static void receive(uint8_t type, const std::vector<uint8_t>& body, multi_connection* from)
    {
        // The header carries a stream sequence (0) when the type has a stream.
        const uint32_t header = multi_packet_type_get(type)->order_stream != MULTI_NO_STREAM ? 5 : 3;
        uint8_t m[64] = {type, static_cast<uint8_t>(body.size() + header - 3), 0, 0, 0};
        if (!body.empty()) {
            std::memcpy(m + header, body.data(), body.size());
        }
        multi_packet p;
        ASSERT_NE(multi_packet_parse(&p, m, static_cast<uint32_t>(body.size() + header), 0), 0u);
        multi_sender sender{from != nullptr ? &from->address : nullptr, from};
        multi_packet_type_get(type)->handler(&p, &sender);
    }

    void clear_blocks()
    {
        multi_connection_readdress(remote, remote->index, &remote->address);
        remote->state = MULTI_STATE_LIVE;
    }

    multi_session session;
    multi_connection* local = nullptr;
    multi_connection* remote = nullptr;
};

TEST_F(multi_member_test, upd_conn_only_from_the_member_itself_or_the_host)
{
    // Index 1, net id 0x1005, voice on (the bit byte), rate 57,344.
    const std::vector<uint8_t> describes_1 = {0x01, 0x05, 0x10, 0x01, 0x00, 0xE0, 0x00, 0x00};
    std::vector<uint8_t> describes_0 = describes_1;
    describes_0[0] = 0;
    struct row {
        const std::vector<uint8_t>* body;
        bool remote_is_host;
        multi_connection* from;
        bool local_changes;
        bool remote_changes;
    };
    const row rows[] = {
        {&describes_1, false, remote, false, true},    // itself
        {&describes_0, false, remote, false, false},   // another member, not the host
        {&describes_0, true, remote, true, false},     // the host describes another
        {&describes_1, false, nullptr, false, false},  // no connection
    };
    for (const row& r : rows) {
        for (multi_connection* c : {local, remote}) {
            c->player_net_id = 0;
            c->voice = 0;
            c->announced_rate = 0;
        }
        session.host = r.remote_is_host ? remote : local;
        receive(6, *r.body, r.from);
        EXPECT_EQ(local->player_net_id == 0x1005 && local->voice == 1 && local->announced_rate == 57344,
                  r.local_changes);
        EXPECT_EQ(remote->player_net_id == 0x1005 && remote->voice == 1 && remote->announced_rate == 57344,
                  r.remote_changes);
    }
    // A member index the session does not know, and a short message.
    remote->player_net_id = 7;
    receive(6, {0x05, 0x05, 0x10}, remote);
    EXPECT_EQ(remote->player_net_id, 7);
    remote->announced_rate = 9;
    receive(6, {0x01, 0x05, 0x10}, remote);
    EXPECT_EQ(remote->player_net_id, 0x1005);
    EXPECT_EQ(remote->announced_rate, 0u);
}

TEST_F(multi_member_test, upd_state_answers_requests_and_stores_values)
{
    local->member_state = 0x11223344;
    receive(25, {0x01}, remote);  // a request
    ASSERT_NE(remote->blocks, nullptr);
    // The answer: type 25, length 7, stream sequence 0, kind 0, the value.
    const uint8_t answer[] = {25, 7, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11};
    ASSERT_EQ(remote->blocks->length, sizeof(answer));
    EXPECT_EQ(std::memcmp(remote->blocks->data, answer, sizeof(answer)), 0);

    struct row {
        std::vector<uint8_t> body;
        uint32_t state_after;
    };
    const row rows[] = {
        {{0x00, 0x2A, 0, 0, 0}, 42},
        {{0xFF, 0x07, 0, 0, 0}, 42},  // kind -1: ignored
        {{0x02, 0x07, 0, 0, 0}, 42},  // kind 2: ignored
        {{0x00}, 0},                  // a value cut off reads as 0
    };
    for (const row& r : rows) {
        receive(25, r.body, remote);
        EXPECT_EQ(remote->member_state, r.state_after);
    }
    receive(25, {0x01}, nullptr);  // no connection: ignored
}

TEST_F(multi_member_test, badcon_sets_flags_for_four_seconds)
{
    receive(8, {0x02, 0x00}, remote);
    EXPECT_EQ(remote->link_flags, 2);
    EXPECT_GT(timestamp_realtime_time_left(remote->link_flag_timer), 3900);
    receive(8, {0x03, 0x00}, nullptr);
    EXPECT_EQ(remote->link_flags, 2);
}

TEST_F(multi_member_test, conn_left_only_for_oneself_unless_from_the_host)
{
    struct row {
        std::vector<uint8_t> body;  // index, reason
        bool remote_is_host;
        bool from_member;
        uint32_t local_state;
        uint32_t remote_state;
    };
    const row rows[] = {
        {{1, 3}, false, true, MULTI_STATE_LIVE, 3},                  // leaves itself
        {{0, 8}, false, true, MULTI_STATE_LIVE, MULTI_STATE_LIVE},   // ends another: refused
        {{0, 13}, true, true, 13, MULTI_STATE_LIVE},                 // the host ends this machine
        {{5, 3}, true, true, MULTI_STATE_LIVE, MULTI_STATE_LIVE},    // no such member
        {{1, 3}, false, false, MULTI_STATE_LIVE, MULTI_STATE_LIVE},  // no connection
    };
    multi_session_set_current(&session);
    for (const row& r : rows) {
        local->state = MULTI_STATE_LIVE;
        remote->state = MULTI_STATE_LIVE;
        session.host = r.remote_is_host ? remote : local;
        receive(7, r.body, r.from_member ? remote : nullptr);
        EXPECT_EQ(local->state, r.local_state) << int(r.body[0]) << "," << int(r.body[1]);
        EXPECT_EQ(remote->state, r.remote_state) << int(r.body[0]) << "," << int(r.body[1]);
    }
}

TEST_F(multi_member_test, link_maintenance_messages)
{
    receive(16, {0x00, 0xE0, 0x01, 0x00}, remote);  // qos
    EXPECT_EQ(remote->qos_value, 0x1E000u);
    receive(18, {0x00, 0xC0, 0x00, 0x00}, remote);  // bw_info
    EXPECT_EQ(remote->announced_rate, 0xC000u);

    // down_lmt: each one holds the wanted rate 30 s longer than the last.
    EXPECT_EQ(remote->wanted_rate, MULTI_RATE_NO_LIMIT);
    receive(20, {0x00, 0x20, 0x00, 0x00}, remote);
    EXPECT_EQ(remote->wanted_rate, 0x2000u);
    EXPECT_GT(timestamp_realtime_time_left(remote->wanted_rate_timer), 29000);
    receive(20, {0x00, 0x10, 0x00, 0x00}, remote);
    EXPECT_EQ(remote->wanted_rate, 0x1000u);
    EXPECT_GT(timestamp_realtime_time_left(remote->wanted_rate_timer), 59000);
    // A peer that never stops: the hold stops growing below half the
    // clock's wrap, so it never reads as already over.
    remote->wanted_rate_count = 1'000'000;
    receive(20, {0x00, 0x10, 0x00, 0x00}, remote);
    EXPECT_GT(timestamp_realtime_time_left(remote->wanted_rate_timer), 800'000'000);
    EXPECT_FALSE(timestamp_realtime_elapsed(remote->wanted_rate_timer));

    // snd_lmt: this machine answers with its receive rate (none measured).
    multi_session_set_current(&session);
    session.host = remote;
    receive(19, {}, remote);
    ASSERT_NE(remote->blocks, nullptr);
    const uint8_t down_limit[] = {20, 4, 0, 0, 0, 0, 0};
    ASSERT_EQ(remote->blocks->length, sizeof(down_limit));
    EXPECT_EQ(std::memcmp(remote->blocks->data, down_limit, sizeof(down_limit)), 0);

    // Without a connection every one of them is ignored.
    for (const uint8_t type : {16, 18, 19, 20}) {
        receive(type, {1, 2, 3, 4}, nullptr);
    }
    EXPECT_EQ(remote->qos_value, 0x1E000u);
    EXPECT_EQ(remote->announced_rate, 0xC000u);
    EXPECT_EQ(remote->wanted_rate, 0x1000u);
}

TEST_F(multi_member_test, member_info_goes_to_the_other_members)
{
    local->player_net_id = 0x1005;
    local->voice = 1;
    local->announced_rate = 57344;
    multi_connection_send_member_info(local);
    ASSERT_NE(remote->blocks, nullptr);
    // Type 6, length 10, stream sequence 0, then the body the handler reads.
    const uint8_t golden[] = {6, 10, 0, 0, 0, 0x00, 0x05, 0x10, 0x01, 0x00, 0xE0, 0x00, 0x00};
    ASSERT_EQ(remote->blocks->length, sizeof(golden));
    EXPECT_EQ(std::memcmp(remote->blocks->data, golden, sizeof(golden)), 0);
    // Nobody is told about itself, and a member being torn down hears
    // nothing.
    clear_blocks();
    multi_connection_send_member_info(remote);
    EXPECT_EQ(remote->blocks, nullptr);
    remote->state = MULTI_STATE_IDLE;
    multi_connection_send_member_info(local);
    EXPECT_EQ(remote->blocks, nullptr);
}

}  // namespace
