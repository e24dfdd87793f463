// A started two-member co-op session (this machine and a partner, both in
// the game), made current, without transport: for tests of code that asks
// whether it runs on the host or on a client.
#pragma once

#include <gtest/gtest.h>

#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/multi_test_support.h"
#include "game/multi/multi_core/synced_system.h"

class coop_test_session {
public:
    ~coop_test_session() { leave(); }

    // `host`: this machine hosts the session, else the partner does.
    void join(bool host)
    {
        leave();
        multi_connections_init_pools();
        session.state = MULTI_SESSION_STARTED;
        session.target_state = MULTI_SESSION_STARTED;
        multi_connection* local = nullptr;
        multi_connection* peer = nullptr;
        multi_test::two_member_session(session, local, peer);
        multi_test::two_members_in_game(session, member_system, members);
        session.host = host ? local : peer;
        multi_session_set_current(&session);
        joined = true;
    }
    void leave()
    {
        if (joined) {
            multi_session_set_current(nullptr);
            multi_connections_shutdown();
            session = multi_session{};
            joined = false;
        }
    }

    multi_session session{};
    synced_system member_system;
    synced_system_member members[2];
    bool joined = false;
};
