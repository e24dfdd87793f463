#include "game/multi/multi_core/synced_system.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/jolib/util/hash/checksum.h"
#include "multi_session_support.h"

namespace {

using multi_test::bytes;

// A "synced_sys" message with the body, as the member at `from` sends it.
bytes synced(std::initializer_list<uint8_t> body)
{
    bytes m = {MULTI_TYPE_SYNCED_SYS, static_cast<uint8_t>(body.size() + 2), 0, 0, 0};
    m.insert(m.end(), body);
    return m;
}

struct event_record {
    uint32_t event;
    uint32_t index;  // 255: no connection
};

std::vector<event_record>& events()
{
    static std::vector<event_record> seen;
    return seen;
}

void record(synced_system*, uint32_t event, multi_connection* c, void*)
{
    events().push_back({event, c != nullptr ? c->index : 255u});
}

// This machine hosts a session (index 0) with one remote member (index 1)
// that has been sent the state list.
class synced_system_test : public multi_test::session_fixture {
protected:
    void SetUp() override
    {
        session_fixture::SetUp();
        session = host_session();
        remote = add_member(session, 1, 5001);
        remote->synced_state = 1;
        multi_test::take_queued(remote);
        events().clear();
    }

    void receive(const bytes& m, multi_connection* from)
    {
        multi_test::reader r(m);
        multi_sender sender{from != nullptr ? &from->address : nullptr, from};
        synced_system_handle_message(&r.packet, &sender);
    }

    // What was queued for the peer, the stream sequences (stamped per
    // connection) set to 0 to compare with the images below.
    std::vector<bytes> sent()
    {
        std::vector<bytes> out = multi_test::of_type(multi_test::take_queued(remote), MULTI_TYPE_SYNCED_SYS);
        for (bytes& m : out) {
            m[3] = 0;
            m[4] = 0;
        }
        return out;
    }

    multi_session* session = nullptr;
    multi_connection* remote = nullptr;
};

TEST_F(synced_system_test, names_sharing_the_low_checksum_byte_share_one_system)
{
    std::string first = "shared_0";
    std::string second;
    for (int i = 1; second.empty() && i < 10000; ++i) {
        const std::string candidate = "shared_" + std::to_string(i);
        if ((checksum_str_value(candidate.c_str()) & 0xFF) == (checksum_str_value(first.c_str()) & 0xFF)) {
            second = candidate;
        }
    }
    ASSERT_FALSE(second.empty());
    synced_system* const a = synced_system_find_or_create(first.c_str(), session, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->id, checksum_str_value(first.c_str()) & 0xFF);
    EXPECT_EQ(synced_system_find_or_create(second.c_str(), session, false), a);
    EXPECT_EQ(synced_system_find(second.c_str()), a);
    // The state list's id is never a system's.
    EXPECT_EQ(synced_system_find_or_create_by_id(SYNCED_SYSTEM_STATE_LIST_ID, session, false), nullptr);
}

TEST_F(synced_system_test, joining_starting_and_values_are_sent_once_each)
{
    synced_system* const s = synced_system_find_or_create_by_id(40, session, false);
    ASSERT_NE(s, nullptr);
    synced_system_add_callback(s, &record, nullptr, SYNCED_EVENT_ALL);
    // Joined: id, kind 0, the election bit (0).
    EXPECT_EQ(sent(), (std::vector<bytes>{synced({40, 0, 0x00})}));
    EXPECT_EQ(synced_system_member_value(s, session->local), 255);
    synced_system_set_state(s, 3);  // not started: nothing
    synced_system_start(s, SYNCED_SYSTEM_NO_VALUE);
    EXPECT_TRUE(sent().empty());
    synced_system_start(s, 5);
    synced_system_start(s, 6);
    EXPECT_EQ(sent(), (std::vector<bytes>{synced({40, 2, 5})}));
    EXPECT_EQ(synced_system_member_value(s, session->local), 5);
    synced_system_set_state(s, 9);
    EXPECT_EQ(sent(), (std::vector<bytes>{synced({40, 4, 9})}));
    EXPECT_EQ(synced_system_member_value(s, remote), 255);
    // Events of the local member: started then value.
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(events()[0].event, SYNCED_EVENT_STARTED);
    EXPECT_EQ(events()[1].event, SYNCED_EVENT_VALUE);
    // The peer's kinds move its own record only.
    receive(synced({40, 0, 0x00}), remote);
    receive(synced({40, 2, 7}), remote);
    EXPECT_EQ(synced_system_member_value(s, remote), 7);
    EXPECT_TRUE(synced_system_all_at_least(s, 7));
    EXPECT_FALSE(synced_system_all_equal(s, 7));
    receive(synced({40, 4, 2}), remote);
    EXPECT_TRUE(synced_system_any_member_below(s, 3));
    // Leaving: kind 1, then the system is free once the peer leaves too.
    synced_system_reset(s);
    EXPECT_EQ(sent(), (std::vector<bytes>{synced({40, 1})}));
    EXPECT_EQ(synced_system_find_by_id(40), s);
    receive(synced({40, 1}), remote);
    EXPECT_EQ(synced_system_find_by_id(40), nullptr);
}

TEST_F(synced_system_test, the_lower_index_leads_once_both_vote_and_it_confirms)
{
    synced_system* const s = synced_system_find_or_create_by_id(41, session, true);
    ASSERT_NE(s, nullptr);
    synced_system_add_callback(s, &record, nullptr, SYNCED_EVENT_LEADER_ELECTED | SYNCED_EVENT_LEADER_LOST);
    // Joined with the election fields: no candidate yet.
    EXPECT_EQ(sent(), (std::vector<bytes>{synced({41, 0, 0x01, 255, 255})}));
    synced_system_start(s, 0);
    // Alone among the started members this machine votes for itself, but the
    // peer's vote is missing: no leader.
    EXPECT_EQ(sent(), (std::vector<bytes>{synced({41, 2, 0, 0, 255})}));
    EXPECT_EQ(s->leader, nullptr);
    receive(synced({41, 0, 0x01, 255, 255}), remote);
    receive(synced({41, 2, 0, 255, 255}), remote);
    EXPECT_EQ(s->leader, nullptr);
    // The peer votes for index 0: this machine confirms and leads.
    receive(synced({41, 6, 0, 255}), remote);
    ASSERT_EQ(s->leader, session->local);
    EXPECT_EQ(sent(), (std::vector<bytes>{synced({41, 6, 0, 0})}));
    receive(synced({41, 6, 0, 0}), remote);
    EXPECT_TRUE(sent().empty());
    ASSERT_EQ(events().size(), 1u);
    EXPECT_EQ(events()[0].event, SYNCED_EVENT_LEADER_ELECTED);
    EXPECT_EQ(events()[0].index, 0u);
}

TEST_F(synced_system_test, a_leader_that_leaves_is_lost_then_the_other_member_elected)
{
    // The joining side's view: this machine is index 1, the leader index 0.
    multi_connection_set_index(remote, 0);
    multi_connection_set_index(session->local, 1);
    synced_system* const s = synced_system_find_or_create_by_id(42, session, true);
    ASSERT_NE(s, nullptr);
    synced_system_add_callback(s, &record, nullptr, SYNCED_EVENT_ALL);
    synced_system_start(s, 0);
    receive(synced({42, 0, 0x01, 0, 0}), remote);
    receive(synced({42, 2, 0, 0, 0}), remote);
    ASSERT_EQ(s->leader, remote);
    events().clear();
    synced_system_member_removed(remote);
    ASSERT_EQ(events().size(), 4u);
    EXPECT_EQ(events()[0].event, SYNCED_EVENT_LEADER_LOST);
    EXPECT_EQ(events()[1].event, SYNCED_EVENT_LEADER_ELECTED);
    EXPECT_EQ(events()[1].index, 1u);
    EXPECT_EQ(events()[2].event, SYNCED_EVENT_STOPPED);
    EXPECT_EQ(events()[3].event, SYNCED_EVENT_LEFT);
    EXPECT_EQ(s->leader, session->local);
}

TEST_F(synced_system_test, the_state_list_tells_a_newcomer_every_system)
{
    synced_system* const plain = synced_system_find_or_create_by_id(43, session, false);
    synced_system* const elected = synced_system_find_or_create_by_id(44, session, true);
    synced_system_start(plain, 3);
    synced_system_start(elected, 1);
    sent();
    remote->synced_state = 0;
    synced_system_send_state_list(nullptr, session);
    EXPECT_EQ(remote->synced_state, 1);
    // Entries newest system first, as the active list holds them. Their
    // bits share the bit byte claimed after the first id (44: election,
    // joined, started; 43: no election, joined, started; 1: election,
    // joined) until it is full; the next bit is a new bit byte. System 44
    // votes for this machine, not yet agreed; the member-state system (1)
    // of the hosted session has its leader.
    const std::vector<bytes> list = sent();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], synced({255, 5,               //
                               44, 0xF7, 1, 0, 255,  // value 1, vote 0, agreed none
                               43, 3,                // value 3
                               1, 0x01, 0, 0, 0,     // started; value 0, vote 0, agreed 0
                               255}));
    // Read back as the peer's list, it raises joined and started for the
    // peer's member.
    events().clear();
    synced_system_add_callback(plain, &record, nullptr, SYNCED_EVENT_ALL);
    receive(list[0], remote);
    ASSERT_EQ(events().size(), 2u);
    EXPECT_EQ(events()[0].event, SYNCED_EVENT_JOINED);
    EXPECT_EQ(events()[1].event, SYNCED_EVENT_STARTED);
    EXPECT_EQ(events()[1].index, 1u);
    EXPECT_EQ(synced_system_member_value(plain, remote), 3);
    EXPECT_TRUE(synced_system_all_started(plain));
}

TEST_F(synced_system_test, hostile_messages_change_nothing)
{
    synced_system* const s = synced_system_find_or_create_by_id(45, session, true);
    synced_system_start(s, 0);
    receive(synced({45, 0, 0x01, 255, 255}), remote);
    sent();
    const synced_system_member before_remote = s->members[1];
    const synced_system_member before_local = s->members[0];
    multi_session other;
    struct row {
        const char* what;
        bytes message;
        int sender;  // 0 the member, 1 no connection, 2 index beyond the table, 3 another session
    };
    const row rows[] = {
        {"no connection", synced({45, 2, 9, 1, 1}), 1},
        {"index beyond the member table", synced({45, 2, 9, 1, 1}), 2},
        {"a system of another session", synced({45, 2, 9, 1, 1}), 3},
        {"negative kind", synced({45, 0xFE, 9}), 0},
        {"kind above 7", synced({45, 8, 9}), 0},
        {"list kind under a system id", synced({45, 5, 45, 0x03, 9, 255}), 0},
        {"unknown system, not a join", synced({99, 2, 9}), 0},
        {"header only", synced({}), 0},
    };
    for (const row& r : rows) {
        multi_connection* from = r.sender == 1 ? nullptr : remote;
        const uint8_t index = remote->index;
        multi_session* const home = remote->session;
        if (r.sender == 2) {
            remote->index = 5;
        } else if (r.sender == 3) {
            remote->session = &other;
        }
        receive(r.message, from);
        remote->index = index;
        remote->session = home;
        EXPECT_EQ(std::memcmp(&s->members[1], &before_remote, sizeof(before_remote)), 0) << r.what;
        EXPECT_EQ(std::memcmp(&s->members[0], &before_local, sizeof(before_local)), 0) << r.what;
        EXPECT_EQ(synced_system_find_by_id(99), nullptr) << r.what;
        EXPECT_TRUE(sent().empty()) << r.what;
    }
    // A state list that ends without its 255 stops at the end (and does not
    // loop): the one whole entry is taken.
    receive(synced({255, 5, 45, 0x07, 4, 255, 255}), remote);
    receive(synced({255, 5, 45}), remote);
    EXPECT_EQ(synced_system_find_by_id(45), s);
}

}  // namespace
