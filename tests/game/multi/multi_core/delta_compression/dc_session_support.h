// A LAN session hosted here (index 0) with member 1, and replication
// running here: the test body registered under its id and the replication
// synced system started at value 2.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "../multi_session_support.h"
#include "../multi_wire_support.h"
#include "coop_node/dc_test_body.h"
#include "coop_node/dc_test_replication.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/synced_system.h"

namespace dc_test {

// The low and high bytes of a little-endian 16-bit field.
inline uint8_t lo(uint32_t v)
{
    return static_cast<uint8_t>(v);
}
inline uint8_t hi(uint32_t v)
{
    return static_cast<uint8_t>(v >> 8);
}

// This machine hosts (index 0) with member 1; replication runs here.
class dc_session_fixture : public multi_test::session_fixture {
protected:
    void SetUp() override
    {
        session_fixture::SetUp();
        // A LAN session hosted here whose member-state system is not the
        // replication synced system (id 1).
        session = multi_session_create();
        ASSERT_NE(session, nullptr);
        multi_session_set_current(session);
        multi_session_set_listening(session);
        multi_session_settings settings = multi_test::lan_settings();
        settings.synced_system_id = 2;
        ASSERT_EQ(multi_session_host(session, &settings), MULTI_DONE);
        peer = add_member(session, 1, 5001);
        ASSERT_TRUE(replication.start(session, DC_TEST_BODY_TYPE_ID));
    }
    void TearDown() override
    {
        replication.stop();
        session_fixture::TearDown();
    }

    multi_session* session = nullptr;
    multi_connection* peer = nullptr;
    dc_test_replication replication;
};

// The same with member 1 started at value 2 (ready), an empty body table
// and messages from the member written by hand.
class dc_peer_fixture : public dc_session_fixture {
protected:
    void SetUp() override
    {
        dc_session_fixture::SetUp();
        dc_test_body_clear_all();
        synced_system* const system = replication.system();
        system->members[1].joined = 1;
        system->members[1].started = 1;
        system->members[1].value = 2;
        multi_test::take_queued(peer);
    }
    void TearDown() override
    {
        dc_test_body_clear_all();
        dc_session_fixture::TearDown();
    }

    // A body at rest at the origin with these hit points.
    static void place(uint64_t handle, uint32_t hit_points = 1)
    {
        dc_test_body_state s{};
        s.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
        s.hit_points = hit_points;
        dc_test_body_place(handle, s);
    }

    // A message of the type from member 1 with this body, handled.
    void deliver(uint8_t type, const multi_test::bytes& body, void (*handler)(multi_packet*, multi_sender*))
    {
        multi_packet p;
        ASSERT_TRUE(multi_packet_begin(&p, type));
        if (!body.empty()) {
            bitstream_write_bytes(&p.stream, body.data(), static_cast<uint32_t>(body.size()));
        }
        multi_test::reader in(multi_test::message_bytes(&p));
        multi_sender from{&peer->address, peer};
        handler(&in.packet, &from);
    }

    // What this machine queued for the member, of one type (taken off).
    std::vector<multi_test::bytes> sent_of(uint8_t type)
    {
        return multi_test::of_type(multi_test::take_queued(peer), type);
    }
};

}  // namespace dc_test
