#include <gtest/gtest.h>

#include "game/multi/multi_core/multi_send.h"
#include "game/multi/multi_core/synced_system.h"
#include "multi_test_support.h"

namespace {

constexpr uint8_t SEND_ALL_TYPE_TO_CLIENT = 110;  // direction 0, unreliable
constexpr uint8_t SEND_ALL_TYPE_TO_HOST = 111;    // direction 1, reliable

// A session of this machine (index 0) and one remote member (index 1), both
// in the session's ring.
class multi_send_all_test : public multi_test::core_fixture {
protected:
    void SetUp() override
    {
        core_fixture::SetUp();
        multi_packet_register(SEND_ALL_TYPE_TO_CLIENT, "t_to_client", nullptr, multi_test::record_handler,
                              MULTI_DIR_HOST_TO_CLIENT, 0, MULTI_NO_STREAM);
        multi_packet_register(SEND_ALL_TYPE_TO_HOST, "t_to_host", nullptr, multi_test::record_handler,
                              MULTI_DIR_CLIENT_TO_HOST, 5, MULTI_NO_STREAM);
        multi_test::two_member_session(session, local, remote);
    }

    static bool has_queued(const multi_connection* c) { return c->outgoing_used != 0 || c->blocks != nullptr; }

    void clear_queues()
    {
        for (multi_connection* c : {local, remote}) {
            multi_connection_readdress(c, c->index, &c->address);
            c->state = MULTI_STATE_LIVE;
        }
    }

    static void message(multi_packet* p, uint8_t type) { multi_test::core_fixture::build(p, type, 7); }

    multi_session session;
    multi_connection* local = nullptr;
    multi_connection* remote = nullptr;
};

TEST_F(multi_send_all_test, remote_members_only_and_by_direction)
{
    struct row {
        uint8_t type;
        bool local_is_host;
        bool reaches_remote;
    };
    const row rows[] = {
        {multi_test::TYPE_UNRELIABLE, true, true}, {multi_test::TYPE_RELIABLE, false, true},
        {SEND_ALL_TYPE_TO_CLIENT, true, true},     {SEND_ALL_TYPE_TO_CLIENT, false, false},
        {SEND_ALL_TYPE_TO_HOST, true, false},      {SEND_ALL_TYPE_TO_HOST, false, true},
    };
    for (const row& r : rows) {
        clear_queues();
        session.host = r.local_is_host ? local : remote;
        multi_packet p;
        message(&p, r.type);
        multi_packet_send_all(&p, &session);
        EXPECT_EQ(has_queued(remote), r.reaches_remote) << int(r.type) << " host " << r.local_is_host;
        EXPECT_FALSE(has_queued(local));
    }
    // Without a session nothing is sent.
    clear_queues();
    multi_packet p;
    message(&p, multi_test::TYPE_UNRELIABLE);
    multi_packet_send_all(&p, nullptr);
    EXPECT_FALSE(has_queued(remote));
}

TEST_F(multi_send_all_test, predicate_sees_only_remote_members)
{
    struct filter {
        int calls = 0;
        uint8_t wanted = 0;
        static bool test(multi_connection* c, void* argument)
        {
            filter* const f = static_cast<filter*>(argument);
            ++f->calls;
            return c->index == f->wanted;
        }
    };
    for (const uint8_t wanted : {uint8_t{1}, uint8_t{2}}) {
        clear_queues();
        filter f;
        f.wanted = wanted;
        multi_packet p;
        message(&p, multi_test::TYPE_RELIABLE);
        multi_packet_send_all(&p, &session, &filter::test, &f);
        EXPECT_EQ(f.calls, 1);
        EXPECT_EQ(has_queued(remote), wanted == 1);
        EXPECT_FALSE(has_queued(local));
    }
}

TEST_F(multi_send_all_test, synced_system_members_that_joined)
{
    synced_system_member records[2];
    synced_system system;
    system.session = &session;
    system.members = records;
    struct row {
        uint32_t member_count;
        uint8_t remote_joined;
        bool reaches_remote;
    };
    const row rows[] = {
        {2, 0, false},
        {2, 1, true},
        // Index 1 has no record in a system of one member.
        {1, 1, false},
    };
    for (const row& r : rows) {
        clear_queues();
        system.member_count = r.member_count;
        system.members[0].joined = 1;
        system.members[1].joined = r.remote_joined;
        multi_packet p;
        message(&p, multi_test::TYPE_UNRELIABLE);
        multi_packet_send_to_synced(&p, &system);
        EXPECT_EQ(has_queued(remote), r.reaches_remote) << r.member_count << " " << int(r.remote_joined);
        EXPECT_FALSE(has_queued(local));
    }
}

TEST_F(multi_send_all_test, released_members_leave_the_ring)
{
    EXPECT_EQ(multi_session_ring_next(&session, nullptr), local);
    EXPECT_EQ(multi_session_ring_next(&session, local), remote);
    EXPECT_EQ(multi_session_ring_next(&session, remote), nullptr);
    multi_connection_release(local);
    EXPECT_EQ(session.ring, remote);
    EXPECT_EQ(multi_session_ring_next(&session, remote), nullptr);
    multi_connection_release(remote);
    EXPECT_EQ(session.ring, nullptr);
    multi_packet p;
    message(&p, multi_test::TYPE_UNRELIABLE);
    multi_packet_send_all(&p, &session);  // an empty ring: nothing to reach
}

}  // namespace
