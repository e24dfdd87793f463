// Shared by the tests of sessions, synced systems and the join handshake:
// the core started over the co-op pool, with this machine's LAN address
// set and every datagram captured instead of sent.
#pragma once

#include "game/gamewide/core_pools.h"
#include "game/gamewide/missions.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_core_global_sync.h"
#include "game/multi/multi_core/multi_join.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/multi_session_ops.h"
#include "game/multi/multi_core/synced_system.h"
#include "multi_test_support.h"
#include "multi_wire_support.h"

namespace multi_test {

constexpr uint32_t LOCAL_IPV4 = 0x7F000001;  // 127.0.0.1
constexpr uint8_t MEMBER_SYSTEM_ID = 1;

inline multi_session_settings lan_settings(uint8_t max_members = 2)
{
    multi_session_settings s;
    s.synced_system_id = MEMBER_SYSTEM_ID;
    s.permission = 1;
    s.closed = 0;
    s.max_members = max_members;
    s.flags = MULTI_SESSION_FLAG_LAN;
    return s;
}

class session_fixture : public core_fixture {
protected:
    void SetUp() override
    {
        core_fixture::SetUp();
        sent_datagrams().clear();
        transport_set_impairment(&capture_datagram, nullptr);
        memory_create_core_pools();
        multi_set_local_ipv4(LOCAL_IPV4);
        pass_time(10);
        multi_core_start();
    }

    void TearDown() override
    {
        multi_core_stop();
        mission_force_starting(false);
        multi_set_local_ipv4(0);
        transport_set_impairment(nullptr, nullptr);
        sent_datagrams().clear();
        core_fixture::TearDown();
    }

    // A LAN session this machine hosts, current and listening.
    static multi_session* host_session(uint8_t max_members = 2)
    {
        multi_session* const s = multi_session_create();
        EXPECT_NE(s, nullptr);
        multi_session_set_current(s);
        multi_session_set_listening(s);
        const multi_session_settings settings = lan_settings(max_members);
        EXPECT_EQ(multi_session_host(s, &settings), MULTI_DONE);
        return s;
    }

    // Global sync started over the current session, with the member (index
    // 1) having joined and started its "synced_resource" system.
    static void start_global_sync_with(multi_connection* member)
    {
        member->synced_state = 1;
        global_sync_init();
        synced_system* const system = synced_system_find("synced_resource");
        ASSERT_NE(system, nullptr);
        system->members[1].joined = 1;
        system->members[1].started = 1;
        system->members[1].value = 0;
    }

    // A remote member at 127.0.0.1:port with the index, live, in the ring.
    static multi_connection* add_member(multi_session* s, uint8_t index, uint16_t port)
    {
        const multi_address address = multi_address_udp(LOCAL_IPV4, port);
        multi_connection* const c = multi_connection_create(&address, index, s, nullptr, false);
        EXPECT_NE(c, nullptr);
        multi_connection_make_live(c);
        multi_session_add_member(s, c);
        return c;
    }

    // One network pass of 10 ms.
    static void pass()
    {
        pass_time(10);
        multi_process();
    }
};

}  // namespace multi_test
