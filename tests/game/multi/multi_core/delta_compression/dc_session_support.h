// A LAN session hosted here (index 0) with member 1, and replication
// running here: the test body registered under its id and the replication
// synced system started at value 2.
#pragma once

#include <gtest/gtest.h>

#include "../multi_session_support.h"
#include "coop_node/dc_test_body.h"
#include "coop_node/dc_test_replication.h"
#include "game/multi/multi_core/multi_session.h"

namespace dc_test {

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

}  // namespace dc_test
