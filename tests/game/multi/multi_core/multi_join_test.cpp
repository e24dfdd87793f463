#include "game/multi/multi_core/multi_join.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_online_sdk.h"
#include "game/gamewide/content_sets.h"
#include "game/multi/multi_core/multi_receive.h"
#include "game/multi/multi_game/multi_errors.h"
#include "multi_session_support.h"

namespace {

using multi_test::bytes;

const multi_address multi_join_stranger = multi_address_udp(multi_test::LOCAL_IPV4, 6000);

struct decision_log {
    std::vector<int32_t> events;
};
decision_log g_decisions;

void decide(int32_t event, multi_connection*, bool)
{
    g_decisions.events.push_back(event);
}

// The messages the transport was handed for one address.
std::vector<bytes> sent_to(const multi_address& to)
{
    std::vector<bytes> out;
    for (const multi_test::sent_datagram& d : multi_test::sent_datagrams()) {
        if (multi_address_same_peer(&d.to, &to)) {
            const std::vector<bytes> in = multi_test::messages_in(d.data);
            out.insert(out.end(), in.begin(), in.end());
        }
    }
    return out;
}

bytes join_kind(const std::vector<bytes>& messages, uint8_t type, int32_t kind)
{
    for (const bytes& m : messages) {
        const bytes body = multi_test::body_of(m);
        if (m[0] == type && !body.empty() && body[0] == kind) {
            return m;
        }
    }
    return {};
}

// This machine hosts a LAN session; requests come from a stranger.
class multi_join_host_test : public multi_test::session_fixture {
protected:
    void SetUp() override
    {
        session_fixture::SetUp();
        session = host_session();
        g_decisions = decision_log{};
        multi_report_error(0);
    }
    void TearDown() override
    {
        multi_join_clear();
        session_fixture::TearDown();
    }

    // A request for the session as the project's writer makes it, from the
    // stranger, in a reliable block.
    void request(uint32_t version = MULTI_PROTOCOL_VERSION, bool invited = false,
                 const multi_session_description* description = nullptr)
    {
        multi_packet p;
        ASSERT_TRUE(multi_join_write_request(&p, description != nullptr ? description : &session->description,
                                             session->local, version, 0x11223344, invited));
        const bytes d = multi_test::datagram(1, {{0, {multi_test::message_bytes(&p)}}}, {});
        multi_test::sent_datagrams().clear();
        multi_receive_datagram(d.data(), static_cast<uint32_t>(d.size()), &multi_join_stranger);
    }

    // The refusal the stranger got as a datagram of its own: its reason, or
    // -1 for none.
    int32_t refusal()
    {
        const bytes m = join_kind(sent_to(multi_join_stranger), MULTI_TYPE_JOIN_UNREL, MULTI_JOIN_KIND_REFUSED);
        return m.size() == 5 ? m[4] : -1;
    }

    multi_connection* newcomer() const { return multi_session_find_member(session, 1); }

    multi_session* session = nullptr;
};

TEST_F(multi_join_host_test, refusals_carry_their_reasons)
{
    struct row {
        const char* what;
        uint32_t version;
        bool invited;
        int32_t permission;
        uint8_t max_members;
        uint8_t blocking;
        bool mission;
        int32_t reason;  // -1: no answer
    };
    const row rows[] = {
        {"an older protocol", 12, false, 1, 2, 0, false, MULTI_REFUSE_VERSION},
        {"a full session", 13, false, 1, 1, 0, false, MULTI_REFUSE_FULL},
        {"a full session the requester knew was closed", 13, false, 1, 1, 1, false, -1},
        {"invitation only, not invited", 13, false, MULTI_PERMISSION_INVITE_ONLY, 2, 0, false,
         MULTI_REFUSE_NOT_ALLOWED},
        {"a mission starting", 13, false, 1, 2, 0, true, MULTI_REFUSE_NOT_ALLOWED},
    };
    for (const row& r : rows) {
        session->description.settings = multi_test::lan_settings(r.max_members);
        session->description.settings.permission = r.permission;
        mission_force_starting(r.mission);
        multi_session_description asked = session->description;
        asked.settings.closed = r.blocking;
        request(r.version, r.invited, &asked);
        EXPECT_EQ(refusal(), r.reason) << r.what;
        EXPECT_EQ(session->member_count, 1) << r.what;
        EXPECT_EQ(multi_connection_find_by_address(&multi_join_stranger), nullptr) << r.what;
    }
    // The refusal is "join_unrel" kind 2 {reason} alone in a datagram.
    mission_force_starting(false);
    request(12);
    ASSERT_EQ(multi_test::sent_datagrams().size(), 1u);
    EXPECT_EQ(multi_test::sent_datagrams()[0].data, (bytes{0, 0, 0xFF, 0xFF, MULTI_TYPE_JOIN_UNREL, 2, 0, 2, 3}));
}

TEST_F(multi_join_host_test, a_request_for_another_session_gets_reason_7)
{
    fake_online_sdk sdk;
    online_sdk_set(&sdk);
    multi_session_description elsewhere = session->description;
    elsewhere.host_product_user_id = sdk.product("another host");
    elsewhere.address_word = 0x0A000001;
    request(MULTI_PROTOCOL_VERSION, false, &elsewhere);
    EXPECT_EQ(refusal(), MULTI_REFUSE_NO_SESSION);
    // A machine that offers no session answers nothing.
    multi_session_set_listening(nullptr);
    request();
    EXPECT_TRUE(multi_test::sent_datagrams().empty());
    EXPECT_EQ(session->member_count, 1);
    online_sdk_set(nullptr);
}

TEST_F(multi_join_host_test, without_a_decision_the_newcomer_is_admitted_in_the_first_pass)
{
    session->game_clock.value = 0x01020304;
    session->real_clock.value = 0x0A0B0C0D;
    session->game_clock.target = session->game_clock.start = session->game_clock.value;
    session->real_clock.target = session->real_clock.start = session->real_clock.value;
    std::memcpy(session->local->name, u"H", 4);
    request();
    multi_connection* const c = newcomer();
    ASSERT_NE(c, nullptr);
    // Known by where its datagram came from, whatever address it wrote.
    EXPECT_TRUE(multi_address_same_peer(&c->address, &multi_join_stranger));
    EXPECT_EQ(multi_join_record_state(), static_cast<int32_t>(MULTI_JOIN_RECORD_NEW));
    multi_join_process();
    EXPECT_EQ(multi_join_record_state(), -1);
    const std::vector<bytes> queued = multi_test::take_queued(c);
    // Admitted: {index 1, system 1, host index 0, host ids, host member
    // data, host name "H", content set, game clock, real clock}.
    bytes admitted = {MULTI_TYPE_JOIN_REL, 59, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'H', 0, 0, 0};
    admitted.insert(admitted.end(), 32, 0);
    admitted.insert(admitted.end(), {0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A});
    ASSERT_GE(queued.size(), 3u);
    EXPECT_EQ(queued[0], admitted);
    EXPECT_EQ(queued[1][0], MULTI_TYPE_SYNCED_SYS);  // the state list
    // The member list: nobody besides the host and the newcomer.
    EXPECT_EQ(queued[2], (bytes{MULTI_TYPE_JOIN_REL, 4, 0, 2, 0, 4, 0}));
    EXPECT_EQ(c->synced_state, 1);
}

TEST_F(multi_join_host_test, while_the_game_decides_the_newcomer_hears_every_500_ms)
{
    multi_join_set_decision_callback(&decide);
    request();
    multi_connection* const c = newcomer();
    ASSERT_NE(c, nullptr);
    uint32_t notices = 0;
    for (int pass = 0; pass < 200; ++pass) {
        multi_test::pass_time(10);
        multi_join_process();
        for (const bytes& m : multi_test::take_queued(c)) {
            if (m == bytes{MULTI_TYPE_JOIN_UNREL, 2, 0, 3, 1}) {
                ++notices;
            }
        }
    }
    EXPECT_EQ(notices, 4u);  // at once, then at 500, 1,000 and 1,500 ms
    EXPECT_EQ(g_decisions.events, (std::vector<int32_t>{0}));
    // The game refuses: "join_rel" kind 2 reason 9 on the connection, which
    // then ends.
    multi_join_decide(MULTI_JOIN_ACKNOWLEDGE);
    multi_join_decide(MULTI_JOIN_REFUSE_DECIDED);
    multi_test::sent_datagrams().clear();
    multi_join_process();
    const bytes refused = join_kind(sent_to(multi_join_stranger), MULTI_TYPE_JOIN_REL, MULTI_JOIN_KIND_REFUSED);
    ASSERT_EQ(refused.size(), 7u);
    EXPECT_EQ(refused[6], MULTI_REFUSE_BY_GAME);
    EXPECT_EQ(c->state, 3u);
    EXPECT_EQ(multi_join_record_state(), -1);
}

TEST_F(multi_join_host_test, clearing_the_decision_admits_the_waiting_request)
{
    multi_join_set_decision_callback(&decide);
    request();
    multi_join_process();
    EXPECT_EQ(multi_join_record_state(), static_cast<int32_t>(MULTI_JOIN_RECORD_WAITING));
    multi_join_set_decision_callback(nullptr);
    EXPECT_EQ(multi_join_record_state(), static_cast<int32_t>(MULTI_JOIN_RECORD_ADMITTED));
    multi_join_process();
    EXPECT_FALSE(join_kind(multi_test::take_queued(newcomer()), MULTI_TYPE_JOIN_REL, MULTI_JOIN_KIND_ADMITTED).empty());
}

TEST_F(multi_join_host_test, hostile_join_messages_change_nothing)
{
    request();
    multi_join_process();
    multi_connection* const member = newcomer();
    ASSERT_NE(member, nullptr);
    multi_test::take_queued(member);
    const auto receive = [&](const bytes& m, multi_connection* from, const multi_address* address) {
        multi_test::reader r(m);
        multi_sender sender{address, from};
        multi_join_handle_message(&r.packet, &sender);
    };
    struct row {
        const char* what;
        bytes message;
        bool from_member;
    };
    // A member is not the host: its answers and announcements count for
    // nothing; a request from a member is not a request.
    bytes request_from_member;
    {
        multi_packet p;
        multi_join_write_request(&p, &session->description, session->local, MULTI_PROTOCOL_VERSION, 1, false);
        request_from_member = multi_test::message_bytes(&p);
    }
    const row rows[] = {
        {"admitted from a member", {MULTI_TYPE_JOIN_REL, 6, 0, 0, 0, 1, 0, 1, 0}, true},
        {"refused from a member", {MULTI_TYPE_JOIN_UNREL, 2, 0, 2, 3}, true},
        {"please wait from a member", {MULTI_TYPE_JOIN_UNREL, 2, 0, 3, 0}, true},
        {"new member from a member", {MULTI_TYPE_JOIN_REL, 5, 0, 0, 0, 5, 0, 0, 0}, true},
        {"new member from a stranger", {MULTI_TYPE_JOIN_REL, 5, 0, 0, 0, 5, 0, 0, 0}, false},
        {"a request from a member", request_from_member, true},
        {"unknown kind", {MULTI_TYPE_JOIN_REL, 3, 0, 0, 0, 9}, true},
        {"no kind", {MULTI_TYPE_JOIN_UNREL, 0, 0}, true},
    };
    for (const row& r : rows) {
        receive(r.message, r.from_member ? member : nullptr, r.from_member ? &member->address : &multi_join_stranger);
        EXPECT_EQ(session->member_count, 2) << r.what;
        EXPECT_EQ(member->index, 1) << r.what;
        EXPECT_EQ(session->local->index, 0) << r.what;
        EXPECT_EQ(session->host, session->local) << r.what;
        EXPECT_EQ(multi_join_record_state(), -1) << r.what;
        EXPECT_TRUE(multi_test::take_queued(member).empty()) << r.what;
    }
}

TEST_F(multi_join_host_test, a_name_longer_than_its_field_reads_as_empty)
{
    // The request as the writer lays it out, with a name of 70 characters.
    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, MULTI_TYPE_JOIN_REL));
    const uint8_t kind = 0;
    const uint32_t head[3] = {MULTI_PROTOCOL_VERSION, 57344, 1};
    const uint8_t invited = 0;
    bitstream_write_bytes(&p.stream, &kind, 1);
    bitstream_write_bytes(&p.stream, head, sizeof(head));
    bitstream_write_bits(&p.stream, &invited, 1);
    multi_address_write(&session->local->address, &p);
    multi_session_description_write(&p, &session->description);
    online_user_id empty;
    online_user_id_write(&empty, &p);
    multi_connection_write_member_info(&p, session->local);
    const std::u16string name(70, u'x');
    multi_write_wstring(&p, name.c_str());
    const uint8_t set[32] = {};
    bitstream_write_bytes(&p.stream, set, sizeof(set));
    const bytes d = multi_test::datagram(1, {{0, {multi_test::message_bytes(&p)}}}, {});
    multi_receive_datagram(d.data(), static_cast<uint32_t>(d.size()), &multi_join_stranger);
    ASSERT_NE(newcomer(), nullptr);
    EXPECT_EQ(newcomer()->name[0], 0);
    EXPECT_EQ(newcomer()->display_name[0], 0);
}

TEST_F(multi_join_host_test, the_newcomers_next_ordered_message_is_not_held_back)
{
    request();
    multi_connection* const c = newcomer();
    ASSERT_NE(c, nullptr);
    // The request was number 0 of the newcomer's ordered stream; its next
    // message on that stream (a synced-system join, number 1) is handled at
    // once rather than held for a number 0 that never comes again.
    const bytes joined = {MULTI_TYPE_SYNCED_SYS, 7, 0, 1, 0, multi_test::MEMBER_SYSTEM_ID, 0, 0x01, 255, 255};
    const bytes d = multi_test::datagram(2, {{1, {joined}}}, {});
    const uint32_t free_before = multi_held_free_records();
    multi_receive_datagram(d.data(), static_cast<uint32_t>(d.size()), &multi_join_stranger);
    EXPECT_EQ(multi_held_free_records(), free_before);
    EXPECT_TRUE(synced_system_member_joined(session->member_system, c));
}

// This machine joins a LAN session whose host is at 127.0.0.1:5000.
class multi_join_client_test : public multi_test::session_fixture {
protected:
    void SetUp() override
    {
        session_fixture::SetUp();
        multi_report_error(0);
        session = multi_session_create();
        multi_session_set_current(session);
        multi_session_description d;
        d.address_word = multi_test::LOCAL_IPV4;
        d.host_address = multi_address_udp(multi_test::LOCAL_IPV4, 5000);
        d.settings = multi_test::lan_settings();
        ASSERT_EQ(multi_session_join(session, &d, 0), MULTI_PENDING);
        host = session->host;
        ASSERT_NE(host, nullptr);
        ASSERT_NE(host, session->local);
    }

    void answer(const bytes& m, bool from_host = true)
    {
        multi_test::reader r(m);
        multi_sender sender{from_host ? &host->address : &multi_join_stranger, from_host ? host : nullptr};
        multi_join_handle_message(&r.packet, &sender);
    }

    static bytes admitted(uint8_t local_index, uint8_t host_index)
    {
        bytes m = {MULTI_TYPE_JOIN_REL,
                   59,
                   0,
                   0,
                   0,
                   1,
                   local_index,
                   multi_test::MEMBER_SYSTEM_ID,
                   host_index,
                   0,
                   0,
                   0x34,
                   0x12,
                   0,
                   0,
                   0,
                   0,
                   0,
                   'H',
                   0,
                   0,
                   0};
        m.insert(m.end(), 32, 0);
        m[30] = 0x05;                                             // a content package of the host
        m.insert(m.end(), {0x10, 0x27, 0, 0, 0x20, 0x4E, 0, 0});  // game 10,000, real 20,000
        return m;
    }

    multi_session* session = nullptr;
    multi_connection* host = nullptr;
};

TEST_F(multi_join_client_test, the_request_goes_to_the_host_and_the_answer_admits)
{
    EXPECT_EQ(multi_session_join_state(session), MULTI_JOIN_WAITING);
    const std::vector<bytes> queued = multi_test::take_queued(host);
    ASSERT_FALSE(join_kind(queued, MULTI_TYPE_JOIN_REL, MULTI_JOIN_KIND_REQUEST).empty());
    answer(admitted(1, 0));
    EXPECT_EQ(multi_session_join_state(session), MULTI_JOIN_ACCEPTED);
    EXPECT_EQ(session->local->index, 1);
    EXPECT_EQ(host->index, 0);
    EXPECT_EQ(host->player_net_id, 0x1234);
    EXPECT_EQ(host->name[0], u'H');
    uint8_t peer_set[32];
    content_set_peer(peer_set);
    EXPECT_EQ(peer_set[8], 0x05);
    ASSERT_NE(session->member_system, nullptr);
    EXPECT_EQ(session->member_system->id, multi_test::MEMBER_SYSTEM_ID);
    EXPECT_EQ(session->game_clock.value, 10000u);
    EXPECT_EQ(session->real_clock.value, 20000u);
    // Taken once: a second admission changes nothing.
    answer(admitted(0, 1));
    EXPECT_EQ(session->local->index, 1);
}

TEST_F(multi_join_client_test, answers_count_only_from_the_host_during_the_join)
{
    answer(admitted(1, 0), false);
    answer(bytes{MULTI_TYPE_JOIN_UNREL, 2, 0, 2, 7}, false);
    answer(bytes{MULTI_TYPE_JOIN_UNREL, 2, 0, 3, 1}, false);
    EXPECT_EQ(multi_session_join_state(session), MULTI_JOIN_WAITING);
    EXPECT_EQ(session->local->index, MULTI_NO_INDEX);
    // Indexes outside the session's slots are not taken.
    answer(admitted(7, 0));
    answer(admitted(1, 1));
    EXPECT_EQ(multi_session_join_state(session), MULTI_JOIN_WAITING);
    answer(bytes{MULTI_TYPE_JOIN_UNREL, 2, 0, 3, 9});
    EXPECT_EQ(session->local->index, MULTI_NO_INDEX);
    // A please-wait with an index gives it and stretches the wait.
    answer(bytes{MULTI_TYPE_JOIN_UNREL, 2, 0, 3, 1});
    EXPECT_EQ(session->local->index, 1);
}

TEST_F(multi_join_client_test, refusals_end_the_join_with_their_reason)
{
    struct row {
        uint8_t reason;
        int32_t error;
    };
    const row rows[] = {{3, 14}, {7, 8}};
    for (const row& r : rows) {
        multi_report_error(0);
        if (multi_session_join_state(session) < 0) {
            multi_session_description d = session->description;
            ASSERT_EQ(multi_session_join(session, &d, 0), MULTI_PENDING);
            host = session->host;
        }
        answer(bytes{MULTI_TYPE_JOIN_UNREL, 2, 0, 2, r.reason});
        EXPECT_EQ(multi_session_join_state(session), r.reason);
        pass();
        EXPECT_EQ(multi_session_join_state(session), -1);
        EXPECT_EQ(session->state, MULTI_SESSION_OFFLINE);
        EXPECT_EQ(multi_error_pending(), r.error);
    }
}

TEST_F(multi_join_client_test, without_an_answer_the_join_ends_after_30_s)
{
    for (int i = 0; i < 2999; ++i) {
        multi_test::pass_time(10);
        multi_sessions_update();
    }
    EXPECT_EQ(multi_session_join_state(session), MULTI_JOIN_WAITING);
    for (int i = 0; i < 2; ++i) {
        multi_test::pass_time(10);
        multi_sessions_update();
    }
    EXPECT_EQ(multi_session_join_state(session), -1);
    EXPECT_EQ(session->state, MULTI_SESSION_OFFLINE);
    EXPECT_EQ(session->member_count, 1);
}

TEST_F(multi_join_client_test, errors_only_escalate_and_a_lan_session_ignores_a_lost_login)
{
    struct row {
        int32_t kind;
        int32_t pending;
    };
    const row rows[] = {{11, 0}, {8, 8}, {3, 8}, {14, 14}, {11, 14}, {0, 0}};
    for (const row& r : rows) {
        multi_report_error(r.kind);
        EXPECT_EQ(multi_error_pending(), r.pending) << r.kind;
    }
}

}  // namespace
