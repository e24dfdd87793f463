// Replication entries: the pools, the two lookup tables, binding, detaching,
// releasing when idle and the control rule.
#include <gtest/gtest.h>

#include "coop_node/dc_test_body.h"
#include "coop_node/dc_test_replication.h"
#include "dc_session_support.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/objects/base_object.h"
#include "game/objects/object_placeholders.h"

namespace {

constexpr uint8_t ENTRIES_TYPE = DC_TEST_BODY_TYPE_ID;
using dc_entries = dc_test::dc_session_fixture;

TEST_F(dc_entries, the_control_rule_reads_controller_and_holds)
{
    base_object object;
    object.handle = 0x51;
    EXPECT_TRUE(object_is_owned_locally(&object)) << "no entry";
    ASSERT_NE(object_create_net_entry_with_id(ENTRIES_TYPE, &object, 0x0005), nullptr);
    EXPECT_EQ(object.net_entry->controller_index, 0) << "created here";
    EXPECT_TRUE(dc_replication_running());

    struct row {
        uint8_t controller;
        uint32_t holds;
        bool ignore_holds;
        bool owned;
    };
    const row rows[] = {
        {DC_CONTROLLER_NONE, 0, false, true},
        {0, 0, false, true},
        {1, 0, false, false},
        {1, 1, false, true},
        {1, 1, true, false},
        {DC_CONTROLLER_NONE, 0, true, true},
    };
    for (const row& r : rows) {
        object.net_entry->controller_index = r.controller;
        object.net_entry->holds = r.holds;
        EXPECT_EQ(object_is_owned_locally(&object, r.ignore_holds), r.owned)
            << int(r.controller) << " holds " << r.holds << " ignore " << r.ignore_holds;
    }
    object.net_entry->holds = 0;
    object.net_entry->controller_index = 1;
    EXPECT_EQ(object_get_owner_connection(&object), peer);
    EXPECT_EQ(object_get_owner_index(&object), 1);
    object_release_net_entry(&object);
}

TEST_F(dc_entries, a_new_entry_gets_a_state_per_started_member_and_both_lookups)
{
    // The peer starts the replication synced system as well.
    synced_system* const system = replication.system();
    system->members[1].joined = 1;
    system->members[1].started = 1;
    system->members[1].value = 2;

    dc_master_object* const entry = dc_create_entry(0x99, ENTRIES_TYPE);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->net_id & 0xF000, 0) << "allocated by index 0";
    ASSERT_NE(dc_entry_local_state(entry), nullptr);
    const dc_object_state* const remote = dc_entry_state_for(entry, 1);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->connection, peer);
    EXPECT_EQ(remote->ack_id, 255);
    EXPECT_EQ(peer->object_states, remote);
    EXPECT_TRUE(dc_entry_is_bound(entry));
    EXPECT_EQ(dc_find_by_net_id(entry->net_id), entry);
    EXPECT_EQ(dc_find_by_handle(0x99, ENTRIES_TYPE), entry);
    EXPECT_EQ(dc_find_by_handle(0x99, ENTRIES_TYPE - 1), nullptr) << "the type is part of the key";
    EXPECT_EQ(entry->header_pending, 0xFF);

    const uint16_t id = entry->net_id;
    dc_entry_free(entry);
    EXPECT_EQ(dc_find_by_net_id(id), nullptr);
    EXPECT_EQ(dc_find_by_handle(0x99, ENTRIES_TYPE), nullptr);
    EXPECT_EQ(peer->object_states, nullptr) << "its states left the connection's ring";
    EXPECT_EQ(dc_entry_count(), 0u);
}

TEST_F(dc_entries, a_detached_entry_stays_until_its_last_header_reached_the_peer)
{
    dc_master_object* const entry = dc_create_entry(0x42, ENTRIES_TYPE);
    ASSERT_NE(entry, nullptr);
    const uint16_t id = entry->net_id;
    entry->header_sent = 0x02;
    entry->header_pending = 0x03;  // the local bit never keeps it
    dc_entry_detach_object(entry, false);
    ASSERT_EQ(dc_find_by_net_id(id), entry) << "a header is still owed to member 1";
    EXPECT_FALSE(dc_entry_is_bound(entry));
    EXPECT_EQ(dc_find_by_handle(0x42, ENTRIES_TYPE), nullptr);

    entry->header_pending = 0x01;  // the header went
    EXPECT_TRUE(dc_entry_release_if_idle(entry));
    EXPECT_EQ(dc_find_by_net_id(id), nullptr);
}

TEST_F(dc_entries, the_pool_holds_650_bound_entries_and_purges_idle_ones_when_full)
{
    for (uint32_t i = 1; i <= DC_ENTRY_CAPACITY; ++i) {
        dc_master_object* const entry = dc_entry_alloc(static_cast<uint16_t>(i), ENTRIES_TYPE);
        ASSERT_NE(entry, nullptr) << i;
        dc_entry_bind(entry, i);
    }
    EXPECT_EQ(dc_entry_count_high(), DC_ENTRY_CAPACITY);
    EXPECT_EQ(dc_entry_alloc(0x0FFF, ENTRIES_TYPE), nullptr) << "every entry is bound";

    // Unbound by hand (no detach): only the purge can find it.
    dc_object_state* const local = dc_entry_local_state(dc_find_by_net_id(7));
    local->presence_flags = 0;
    dc_master_object* const fresh = dc_entry_alloc(0x0FFF, ENTRIES_TYPE);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(dc_find_by_net_id(7), nullptr) << "purged";
    EXPECT_EQ(dc_entry_count(), DC_ENTRY_CAPACITY);

    EXPECT_EQ(dc_entry_alloc(0x0100, DC_TEST_BODY_TYPE_ID - 2), nullptr) << "no registration";
}

TEST_F(dc_entries, holds_count_up_and_never_below_zero)
{
    human h;
    h.handle = 0x71;
    EXPECT_TRUE(human_has_local_control(&h)) << "no entry";
    ASSERT_NE(object_create_net_entry_with_id(ENTRIES_TYPE, &h, 0x0009), nullptr);
    h.net_entry->controller_index = 1;
    EXPECT_FALSE(human_has_local_control(&h));
    human_release_local_control(&h);
    EXPECT_EQ(h.net_entry->holds, 0u);
    human_hold_local_control(&h);
    EXPECT_TRUE(human_has_local_control(&h));
    EXPECT_TRUE(object_is_owned_locally(&h));
    human_release_local_control(&h);
    EXPECT_FALSE(object_is_owned_locally(&h));
    object_release_net_entry(&h);
}

TEST(dc_entries_alone, without_replication_synced_system_the_local_machine_controls)
{
    dc_test_replication replication;
    ASSERT_TRUE(replication.start(nullptr, ENTRIES_TYPE));
    base_object object;
    object.handle = 0x61;
    ASSERT_NE(object_create_net_entry_with_id(ENTRIES_TYPE, &object, 0x1007), nullptr);
    object.net_entry->controller_index = 1;
    EXPECT_TRUE(object_is_owned_locally(&object));
    EXPECT_EQ(object_get_owner_connection(&object), nullptr);
    EXPECT_EQ(object_get_owner_index(&object), 1);
    uint16_t id = 0;
    EXPECT_EQ(*object_get_net_id(&id, &object), 0x1007);
    EXPECT_EQ(object_from_net_id(0), OBJECT_HANDLE_NONE);
    EXPECT_EQ(object_from_net_id(0x1007), 0x61u);
    object_release_net_entry(&object);
    EXPECT_EQ(*object_get_net_id(&id, &object), 0);
}

}  // namespace
