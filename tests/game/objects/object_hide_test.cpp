// Hiding objects across the co-op session: the request to the controlling
// machine ("misc_packet" sub-id 19) and its handling there.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "coop_node/dc_test_replication.h"
#include "game/level/kmz_world.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_receive.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_game/multi_game_packets.h"
#include "game/objects/object_placeholders.h"
#include "object_test_world.h"

namespace {

using object_test::world_fixture;

constexpr uint16_t NET_ID = 0x1234;

// This machine hosts (connection index 0); the partner is member 1. A
// stranger claims the partner's index and session but is not in the ring.
class hiding : public world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        multi_packet_table_clear();
        multi_core_register_packets();
        multi_game_register_packets();
        multi_connections_init_pools();
        session.state = MULTI_SESSION_STARTED;
        session.target_state = MULTI_SESSION_STARTED;
        const multi_address none = multi_address_udp(0, 0);
        const multi_address there = multi_address_udp(0x7F000001, 5000);
        local = multi_connection_create(&none, 0, &session, nullptr, true);
        peer = multi_connection_create(&there, 1, &session, nullptr, false);
        ASSERT_TRUE(local != nullptr && peer != nullptr);
        local->state = peer->state = MULTI_STATE_LIVE;
        stranger_record = std::make_unique<multi_connection>();
        stranger = stranger_record.get();
        stranger->in_use = 1;
        stranger->index = 1;
        stranger->session = &session;
        stranger->address = multi_address_udp(0x7F000001, 6000);
        multi_session_ring_add(&session, local);
        multi_session_ring_add(&session, peer);
        session.local = local;
        session.host = local;
        multi_session_set_current(&session);
        // Replication: the test body registered as type 1, synced system 1
        // started here, so the control rule reads the controller index.
        ASSERT_TRUE(replication.start(&session, 1));

        crate = create_as<general_mover>(OBJECT_TYPE_GENERAL_MOVER);
        ASSERT_NE(crate, nullptr);
        ASSERT_NE(object_create_net_entry_with_id(1, crate, NET_ID), nullptr);
    }
    void TearDown() override
    {
        replication.stop();
        world_fixture::TearDown();
        multi_connections_shutdown();
        multi_session_set_current(nullptr);
        multi_packet_table_clear();
    }

    // The messages queued for the partner, as bytes.
    std::vector<uint8_t> queued_for(const multi_connection* c) const
    {
        std::vector<uint8_t> bytes;
        for (const multi_reliable_block* b = c->blocks; b != nullptr; b = b->next) {
            bytes.insert(bytes.end(), b->data, b->data + b->length);
        }
        return bytes;
    }

    // A received message from `from` (null: no sender connection).
    void receive(const std::vector<uint8_t>& bytes, multi_connection* from)
    {
        multi_packet message;
        ASSERT_EQ(multi_packet_parse(&message, bytes.data(), static_cast<uint32_t>(bytes.size()), 0), bytes.size());
        multi_sender sender;
        multi_sender_from_connection(&sender, from);
        multi_packet_dispatch(&message, &sender, MULTI_BLOCK_END);
    }

    multi_session session;
    dc_test_replication replication;
    multi_connection* local = nullptr;
    multi_connection* peer = nullptr;
    multi_connection* stranger = nullptr;
    std::unique_ptr<multi_connection> stranger_record;
    general_mover* crate = nullptr;
};

// Written by hand from the message layout: type 69, length 4 (little
// endian), sub-id 19, net id 0x1234 (little endian), then one byte holding
// the hidden bit (bit 0) and the switch-physics bit (bit 1).
const std::vector<uint8_t> k_hide_on_switch = {0x45, 0x04, 0x00, 0x13, 0x34, 0x12, 0x03};
const std::vector<uint8_t> k_hide_off_keep = {0x45, 0x04, 0x00, 0x13, 0x34, 0x12, 0x00};

TEST_F(hiding, an_object_the_partner_controls_is_asked_for_with_one_message)
{
    crate->net_entry->controller_index = 1;
    EXPECT_FALSE(object_set_hidden(crate, true, true, false));
    EXPECT_FALSE(object_is_hidden(crate)) << "unchanged here";
    EXPECT_EQ(crate->dirty_mask, 0);
    EXPECT_EQ(queued_for(peer), k_hide_on_switch);
    EXPECT_TRUE(queued_for(stranger).empty());

    // Forced, or a player: applied here whoever controls it.
    EXPECT_TRUE(object_set_hidden(crate, true, false, true));
    EXPECT_TRUE(object_is_hidden(crate));
}

TEST_F(hiding, the_controlling_machine_applies_a_request_from_its_partner)
{
    receive(k_hide_on_switch, peer);
    EXPECT_TRUE(object_is_hidden(crate));
    EXPECT_NE(crate->render_flags & RENDER_FLAG_NOT_VISIBLE, 0);
    EXPECT_TRUE(object_is_dirty(crate, DIRTY_VISIBILITY));
    receive(k_hide_off_keep, peer);
    EXPECT_FALSE(object_is_hidden(crate));
    EXPECT_TRUE(queued_for(peer).empty()) << "nothing sent back";
}

TEST_F(hiding, requests_that_do_not_apply_change_nothing_and_send_nothing)
{
    struct row {
        const char* what;
        std::vector<uint8_t> bytes;
        multi_connection* from;
        uint8_t controller;
    };
    const std::vector<uint8_t> unknown_id = {0x45, 0x04, 0x00, 0x13, 0x35, 0x12, 0x01};
    const std::vector<uint8_t> short_body = {0x45, 0x03, 0x00, 0x13, 0x34, 0x12};
    const std::vector<uint8_t> other_sub = {0x45, 0x04, 0x00, 0x14, 0x34, 0x12, 0x01};
    const std::vector<uint8_t> past_table = {0x45, 0x04, 0x00, 0x2E, 0x34, 0x12, 0x01};
    const row rows[] = {
        {"from a connection outside the session", k_hide_on_switch, stranger, 0},
        {"without a sender connection", k_hide_on_switch, nullptr, 0},
        {"from this machine itself", k_hide_on_switch, local, 0},
        {"an unknown net id", unknown_id, peer, 0},
        {"a short message", short_body, peer, 0},
        {"another sub-id", other_sub, peer, 0},
        {"a sub-id past the table", past_table, peer, 0},
        {"reaching a machine that does not control the object", k_hide_on_switch, peer, 1},
    };
    for (const row& r : rows) {
        crate->net_entry->controller_index = r.controller;
        receive(r.bytes, r.from);
        EXPECT_FALSE(object_is_hidden(crate)) << r.what;
        EXPECT_EQ(crate->dirty_mask, 0) << r.what;
        EXPECT_TRUE(queued_for(peer).empty()) << r.what;
        EXPECT_TRUE(queued_for(stranger).empty()) << r.what;
    }
    // A dead or non-physical object under the id is ignored too.
    crate->net_entry->controller_index = 0;
    ebn_object* const door = create(OBJECT_TYPE_DOOR);
    base_object* const as_base = static_cast<base_object*>(door);
    dc_master_object* const entry = object_create_net_entry_with_id(1, as_base, 0x0777);
    ASSERT_NE(entry, nullptr);
    receive({0x45, 0x04, 0x00, 0x13, 0x77, 0x07, 0x01}, peer);
    EXPECT_FALSE(object_is_hidden(as_base)) << "a door is no physical object";
    crate->flags |= OBJECT_FLAG_PENDING;
    receive(k_hide_on_switch, peer);
    EXPECT_FALSE(object_is_hidden(crate)) << "pending destruction";
    crate->flags = static_cast<uint8_t>(crate->flags & ~OBJECT_FLAG_PENDING);
}

TEST_F(hiding, the_world_keeps_objects_the_partner_controls_unless_forced)
{
    crate->net_entry->controller_index = 1;
    EXPECT_FALSE(world_destroy_object(crate, false));
    EXPECT_EQ(crate->flags & OBJECT_FLAG_PENDING, 0);
    EXPECT_TRUE(world_destroy_object(crate, true));
    EXPECT_NE(crate->flags & OBJECT_FLAG_PENDING, 0);
}

}  // namespace
