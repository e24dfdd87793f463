// The game core's co-op messages ("game_clock", "gameplay_changed",
// "actn_reqs", and the debris flows' and the vegetation switch's
// misc_packet) over the real UDP transport on 127.0.0.1. One process
// plays both machines: its connection to the peer sends to its own socket,
// so what it sends comes back from the peer's address. The session's host
// is switched between the two views: the local connection while a machine
// sends as host, the peer while the same process receives as the guest.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "coop_node/dc_test_replication.h"
#include "game/gamewide/async_action.h"
#include "game/gamewide/debris_flows.h"
#include "game/gamewide/game_calendar.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/gameplay_message.h"
#include "game/gamewide/gameplay_slots.h"
#include "game/gamewide/vegetation_switch.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/multi_receive.h"
#include "game/multi/multi_core/multi_test_support.h"
#include "game/multi/multi_core/multi_transport.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/multi_game_packets.h"
#include "game/objects/object_placeholders.h"
#include "game/objects/object_test_world.h"

namespace {

int g_coop_callbacks = 0;
ebn_object* g_coop_callback_object = nullptr;

void on_finish(ebn_object* object)
{
    ++g_coop_callbacks;
    g_coop_callback_object = object;
}

// What the slots' enter and leave callbacks saw: "<slot>:enter" (with
// "=arg" when an argument came) and "<slot>:leave".
std::vector<std::string> g_gameplay_msg_calls;

template <int Slot>
gameplay_slot_callbacks gameplay_msg_recording_slot()
{
    gameplay_slot_callbacks c{};
    c.enter = [](void* argument) {
        g_gameplay_msg_calls.push_back(std::to_string(Slot) + (argument != nullptr ? ":enter=arg" : ":enter"));
    };
    c.leave = [] { g_gameplay_msg_calls.push_back(std::to_string(Slot) + ":leave"); };
    return c;
}

// The slots back at "Normal" with recording callbacks: the state of the
// machine that receives, which this one process also plays.
void gameplay_msg_slots_at(int32_t slot)
{
    gameplay_slots_reset();
    gameplay_slot_callbacks_set(GAMEPLAY_SLOT_ACTIVITY, gameplay_msg_recording_slot<0>());
    gameplay_slot_callbacks_set(GAMEPLAY_SLOT_DIVERSION, gameplay_msg_recording_slot<1>());
    gameplay_slot_callbacks_set(GAMEPLAY_SLOT_MISSION, gameplay_msg_recording_slot<3>());
    if (slot != GAMEPLAY_SLOT_NORMAL) {
        gameplay_slot_enter_from_partner(slot);
    }
    g_gameplay_msg_calls.clear();
}

class coop_messages_test : public object_test::world_fixture {
protected:
    void SetUp() override
    {
        world_fixture::SetUp();
        multi_test::fake_now() = 100000;
        multi_clock_set(&multi_test::fake_clock);
        multi_packet_table_clear();
        multi_core_register_packets();
        multi_game_register_packets();
        multi_connections_init_pools();
        ASSERT_TRUE(transport_init_any_port(nullptr));
        ASSERT_TRUE(multi_thread_start());
        session.state = MULTI_SESSION_STARTED;
        session.target_state = MULTI_SESSION_STARTED;
        const multi_address none = multi_address_udp(0, 0);
        const multi_address self = multi_address_udp(0x7F000001, transport_local_port());
        local = multi_connection_create(&none, 0, &session, nullptr, true);
        peer = multi_connection_create(&self, 1, &session, nullptr, false);
        ASSERT_NE(peer, nullptr);
        local->state = MULTI_STATE_LIVE;
        peer->state = MULTI_STATE_LIVE;
        multi_session_ring_add(&session, local);
        multi_session_ring_add(&session, peer);
        session.local = local;
        multi_test::two_members_in_game(session, member_system, members);
        as_host();
        multi_session_set_current(&session);
        // Replication: the test body registered as type 1 and synced system 1
        // started here.
        ASSERT_TRUE(replication.start(&session, 1));
        async_action_reset();
        game_calendar_init();
        tod_reset();
        for (int32_t id = 1; id <= 4; ++id) {
            debris_flow_destroy(id, true);
        }
        debris_flows_reset();
        g_coop_callbacks = 0;
        g_coop_callback_object = nullptr;
        gameplay_msg_slots_at(GAMEPLAY_SLOT_NORMAL);
    }
    void TearDown() override
    {
        gameplay_slots_reset();
        game_transition_set(0, false);
        for (int32_t id = 1; id <= 4; ++id) {
            debris_flow_destroy(id, true);
        }
        replication.stop();
        multi_thread_stop();
        transport_shutdown();
        multi_connections_shutdown();
        multi_session_set_current(nullptr);
        multi_clock_set(nullptr);
        world_fixture::TearDown();
    }

    void as_host() { session.host = local; }
    void as_guest() { session.host = peer; }

    // Sends what is queued for the peer and runs the handlers of what comes
    // back, until `done` holds (or a bounded wait ends).
    template <class Done>
    bool exchange(Done done)
    {
        multi_connection_send_datagram(peer, MULTI_DATAGRAM_MAX);
        const auto started = std::chrono::steady_clock::now();
        while (!done()) {
            if (std::chrono::steady_clock::now() - started > std::chrono::seconds(5)) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            multi_test::fake_now() += 10;
            multi_receive_pump();
            multi_connection_send_ack_reply(peer, 50);
            multi_connection_send_acks(peer);
            multi_connection_send_datagram(peer, MULTI_DATAGRAM_MAX);
        }
        return true;
    }
    // Sends, lets the wire settle and hands everything to the handlers: for
    // messages that must change nothing.
    void deliver_all()
    {
        int rounds = 0;
        exchange([&] { return ++rounds > 50; });
    }

    // A debris-flow message built by hand: op code and raw body bytes.
    void send_debris(int32_t op, const void* body, uint32_t size)
    {
        multi_packet packet;
        ASSERT_TRUE(multi_packet_begin(&packet, MULTI_GAME_TYPE_MISC_PACKET));
        const uint8_t sub_id = MISC_PACKET_DEBRIS_FLOW;
        const auto code = static_cast<uint8_t>(op);
        bitstream_write_bits(&packet.stream, &sub_id, 8);
        bitstream_write_bits(&packet.stream, &code, 4);
        bitstream_write_bytes(&packet.stream, body, size);
        multi_packet_send(&packet, peer);
    }

    // A "gameplay_changed" message with a body written byte by byte.
    void send_gameplay_changed(const std::vector<uint8_t>& body)
    {
        multi_packet packet;
        ASSERT_TRUE(multi_packet_begin(&packet, MULTI_GAME_TYPE_GAMEPLAY_CHANGED));
        bitstream_write_bytes(&packet.stream, body.data(), static_cast<uint32_t>(body.size()));
        multi_packet_send(&packet, peer);
    }

    multi_session session;
    dc_test_replication replication;
    synced_system member_system;
    synced_system_member members[2];
    multi_connection* local = nullptr;
    multi_connection* peer = nullptr;
};

TEST_F(coop_messages_test, game_clock_moves_a_calendar_behind_and_leaves_one_ahead)
{
    ASSERT_TRUE(tod_apply_preset_index(2));
    game_calendar_advance(3600.0f, true, false, false);
    const game_date_time host_date = game_calendar_date();
    game_calendar_sync_send();
    game_calendar_sync_send();  // within the second: nothing more

    as_guest();
    tod_reset();
    game_date_time behind = host_date;
    game_date_time_add_seconds(&behind, -86400.0f);
    game_calendar_set_date(behind);
    ASSERT_TRUE(exchange([] { return tod_preset_applied(); }));
    EXPECT_EQ(game_date_time_seconds_between(game_calendar_date(), host_date), 0);
    EXPECT_EQ(tod_day_night_index(), 2);

    // Ahead: left alone.
    as_host();
    game_calendar_sync_soon();
    game_calendar_sync_send();
    as_guest();
    tod_reset();
    game_date_time ahead = host_date;
    game_date_time_add_seconds(&ahead, 600.0f);
    game_calendar_set_date(ahead);
    ASSERT_TRUE(exchange([] { return tod_preset_applied(); }));
    EXPECT_EQ(game_date_time_seconds_between(game_calendar_date(), ahead), 0);

    // From a member that is not the session's host: ignored.
    as_host();
    game_calendar_sync_soon();
    game_calendar_sync_send();
    multi_connection other{};
    session.host = &other;
    tod_reset();
    game_calendar_set_date(behind);
    deliver_all();
    EXPECT_FALSE(tod_preset_applied());
    EXPECT_EQ(game_date_time_seconds_between(game_calendar_date(), behind), 0);
}

TEST_F(coop_messages_test, actn_reqs_finish_and_remove_reach_the_owner_once)
{
    ebn_object* const mover = create(OBJECT_TYPE_GENERAL_MOVER);
    ASSERT_NE(object_create_net_entry_with_id(1, static_cast<base_object*>(mover), 0x0007), nullptr);
    const uint16_t id = async_action_begin(mover, ASYNC_ACTION_MOVE, on_finish);
    const uint16_t other = async_action_begin(mover, ASYNC_ACTION_TURN, on_finish);
    ASSERT_LT(id, 4096u);

    // The other machine (index 1) reports the end to the owner (index 0):
    // seen from it, machine 0 is its peer.
    local->index = 1;
    peer->index = 0;
    async_action_finish(id, mover);
    async_action_complete(other);
    local->index = 0;
    peer->index = 1;
    EXPECT_EQ(g_coop_callbacks, 0);
    ASSERT_TRUE(exchange([&] { return async_action_get_state_by_id(mover, other) == ASYNC_ACTION_NOT_TRACKED; }));
    EXPECT_EQ(g_coop_callbacks, 1);
    EXPECT_EQ(g_coop_callback_object, mover);
    EXPECT_EQ(async_action_get_state(mover, ASYNC_ACTION_MOVE), ASYNC_ACTION_DONE);

    // An id of another machine is never looked up here.
    const uint16_t again = async_action_begin(mover, ASYNC_ACTION_MOVE, on_finish);
    local->index = 1;
    peer->index = 0;
    async_action_finish(static_cast<uint16_t>(again + 4096), mover);  // names machine 1: itself, sends nothing
    local->index = 0;
    peer->index = 1;
    deliver_all();
    EXPECT_EQ(async_action_get_state_by_id(mover, again), ASYNC_ACTION_RUNNING);
}

TEST_F(coop_messages_test, debris_operations_replay_on_the_guest)
{
    auto* const m = create_at<script_mover>(script_mover::TYPE_ID, vector3{1.0f, 2.0f, 3.0f});
    const int32_t id = debris_flow_create(0, false);
    ASSERT_EQ(id, 1);
    ASSERT_TRUE(debris_flow_add_object(id, m->handle, 1.0f, 2.0f, 0.5f, true, false, false));
    debris_flow_set_active(id, {0.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 3.0f}, 1.0f, 2.0f, 20.0f, 1.5f, OBJECT_HANDLE_NONE,
                           false, true, false);
    debris_flow_set_inactive(id, false);

    // The guest has none of it yet.
    debris_flow_destroy(id, true);
    as_guest();
    debris_flow_info info{};
    ASSERT_TRUE(exchange([&] { return debris_flow_get_info(id, &info) && info.object_count == 1 && !info.active; }));
    EXPECT_TRUE(info.created);
    EXPECT_FLOAT_EQ(info.range_squared, 400.0f);
    EXPECT_FLOAT_EQ(info.direction.z, 1.0f);
}

TEST_F(coop_messages_test, debris_messages_from_a_non_host_or_malformed_are_ignored)
{
    auto* const m = create_at<script_mover>(script_mover::TYPE_ID, vector3{});
    // Sent as host, received while this machine is the host too: the
    // sender is a member but not the host.
    ASSERT_EQ(debris_flow_create(0, false), 1);
    debris_flow_destroy(1, true);
    deliver_all();
    debris_flow_info info{};
    EXPECT_FALSE(debris_flow_get_info(1, &info));

    as_guest();
    ASSERT_EQ(debris_flow_create(3, true), 3);  // the guest's flow, made by an earlier message
    const int32_t id = 3;
    const uint8_t op7[4] = {3, 0, 0, 0};
    send_debris(7, op7, sizeof op7);
    const uint8_t short_create[2] = {9, 0};
    send_debris(DEBRIS_OP_CREATE, short_create, sizeof short_create);
    // Set active with a NaN source.
    uint8_t active[4 + 40 + 2];
    std::memcpy(active, &id, 4);
    const float values[10] = {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0, 1, 1, 2, 20, 1};
    std::memcpy(active + 4, values, sizeof values);
    active[44] = active[45] = 0;
    send_debris(DEBRIS_OP_SET_ACTIVE, active, sizeof active);
    // Add object with an infinite speed, then a well-formed one with a raw
    // handle that names no object.
    uint8_t add[4 + 8 + 12];
    std::memcpy(add, &id, 4);
    const object_handle handle = m->handle;
    std::memcpy(add + 4, &handle, 8);
    const float speeds[3] = {std::numeric_limits<float>::infinity(), 1, 1};
    std::memcpy(add + 12, speeds, sizeof speeds);
    send_debris(DEBRIS_OP_ADD_OBJECT, add, sizeof add);
    const object_handle stranger = 0xDEAD0000BEEFull;
    std::memcpy(add + 4, &stranger, 8);
    const float fine[3] = {1, 1, 1};
    std::memcpy(add + 12, fine, sizeof fine);
    send_debris(DEBRIS_OP_ADD_OBJECT, add, sizeof add);
    deliver_all();

    ASSERT_TRUE(debris_flow_get_info(id, &info));
    EXPECT_FALSE(info.active);
    EXPECT_EQ(info.object_count, 0);
    EXPECT_FALSE(debris_flow_get_info(9, &info));
}

TEST_F(coop_messages_test, the_vegetation_switch_follows_the_partner)
{
    vegetation_disable_set(false, VEGETATION_SYNC_LOCAL);
    vegetation_disable_set(true, VEGETATION_SYNC_PARTNER);
    EXPECT_FALSE(vegetation_disabled_switch());  // bit 1 alone sends only
    ASSERT_TRUE(exchange([] { return vegetation_disabled_switch(); }));
    vegetation_disable_set(false, VEGETATION_SYNC_PARTNER);
    ASSERT_TRUE(exchange([] { return !vegetation_disabled_switch(); }));
}

TEST_F(coop_messages_test, the_vegetation_switch_ignores_strangers_and_an_empty_body_clears_it)
{
    // From a connection that is not a member of the current session (it
    // belongs to another one): dropped.
    vegetation_disable_set(false, VEGETATION_SYNC_LOCAL);
    vegetation_disable_set(true, VEGETATION_SYNC_PARTNER);
    multi_session elsewhere;
    elsewhere.state = MULTI_SESSION_STARTED;
    multi_session_set_current(&elsewhere);
    deliver_all();
    multi_session_set_current(&session);
    EXPECT_FALSE(vegetation_disabled_switch());

    // A body that ends after the sub-id clears the switch.
    vegetation_disable_set(true, VEGETATION_SYNC_LOCAL);
    multi_packet packet;
    ASSERT_TRUE(multi_packet_begin(&packet, MULTI_GAME_TYPE_MISC_PACKET));
    const uint8_t sub_id = MISC_PACKET_VEGETATION_DISABLE;
    bitstream_write_bits(&packet.stream, &sub_id, 8);
    multi_packet_send(&packet, peer);
    ASSERT_TRUE(exchange([] { return !vegetation_disabled_switch(); }));
}

// The wire image of message 52, written by hand: type 52, the 16-bit
// length, the 16-bit order-stream sequence (0 until sent), then the body.
// The mission end record of "no mission": a byte holding the four flag bits
// (all clear), the failure text checksum -1 and the activity level -1.
TEST_F(coop_messages_test, gameplay_changed_is_written_as_its_byte_image)
{
    struct image_case {
        int32_t from;
        int32_t to;
        std::vector<uint8_t> bytes;
    };
    const image_case cases[] = {
        {GAMEPLAY_SLOT_NORMAL, GAMEPLAY_SLOT_DIVERSION, {52, 3, 0, 0, 0, 1}},
        {GAMEPLAY_SLOT_NORMAL, GAMEPLAY_SLOT_MISSION, {52, 7, 0, 0, 0, 3, 0, 0, 0, 0}},
        {GAMEPLAY_SLOT_MISSION,
         GAMEPLAY_SLOT_NORMAL,
         {52, 12, 0, 0, 0, 2, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {GAMEPLAY_SLOT_ACTIVITY,
         GAMEPLAY_SLOT_MISSION,
         {52, 16, 0, 0, 0, 3, 0, 0, 0, 0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const image_case& c : cases) {
        SCOPED_TRACE(c.to);
        multi_packet packet;
        ASSERT_TRUE(gameplay_changed_write(&packet, c.from, c.to));
        multi_packet_finish(&packet);
        EXPECT_EQ(
            std::vector<uint8_t>(multi_packet_bytes(&packet), multi_packet_bytes(&packet) + multi_packet_size(&packet)),
            c.bytes);
    }
}

TEST_F(coop_messages_test, gameplay_changed_goes_to_the_partner_unless_a_transition_is_pending)
{
    int argument = 1;
    // The host's switch reaches the client.
    gameplay_slot_request(GAMEPLAY_SLOT_MISSION, &argument);
    gameplay_slot_switch();
    gameplay_msg_slots_at(GAMEPLAY_SLOT_NORMAL);
    as_guest();
    ASSERT_TRUE(exchange([] { return gameplay_get_current() == GAMEPLAY_SLOT_MISSION; }));
    EXPECT_EQ(g_gameplay_msg_calls, (std::vector<std::string>{"3:enter"}));

    // The client's switch reaches the host.
    gameplay_msg_slots_at(GAMEPLAY_SLOT_NORMAL);
    gameplay_slot_request(GAMEPLAY_SLOT_DIVERSION, &argument);
    gameplay_slot_switch();
    gameplay_msg_slots_at(GAMEPLAY_SLOT_NORMAL);
    as_host();
    ASSERT_TRUE(exchange([] { return gameplay_get_current() == GAMEPLAY_SLOT_DIVERSION; }));

    // While a transition is pending nothing is sent.
    game_transition_set(0, true);
    gameplay_msg_slots_at(GAMEPLAY_SLOT_NORMAL);
    gameplay_slot_request(GAMEPLAY_SLOT_MISSION, &argument);
    gameplay_slot_switch();
    EXPECT_EQ(gameplay_get_current(), GAMEPLAY_SLOT_MISSION);
    gameplay_msg_slots_at(GAMEPLAY_SLOT_NORMAL);
    as_guest();
    deliver_all();
    EXPECT_EQ(gameplay_get_current(), GAMEPLAY_SLOT_NORMAL);
}

TEST_F(coop_messages_test, gameplay_changed_from_the_partner_is_checked_before_the_slot_changes)
{
    const std::vector<uint8_t> record = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> to_normal = {2};
    to_normal.insert(to_normal.end(), record.begin(), record.end());
    struct receive_case {
        const char* name;
        bool from_host;
        int32_t current;
        std::vector<uint8_t> body;
        int32_t after;
        std::vector<std::string> calls;
    };
    const receive_case cases[] = {
        {"the host's mission", true, GAMEPLAY_SLOT_NORMAL, {3, 0, 0, 0, 0}, GAMEPLAY_SLOT_MISSION, {"3:enter"}},
        {"the host leaves the mission with its end record",
         true,
         GAMEPLAY_SLOT_MISSION,
         to_normal,
         GAMEPLAY_SLOT_NORMAL,
         {"3:leave"}},
        {"an end record one byte short",
         true,
         GAMEPLAY_SLOT_MISSION,
         std::vector<uint8_t>(to_normal.begin(), to_normal.end() - 1),
         GAMEPLAY_SLOT_MISSION,
         {}},
        {"four zero bytes cut short", true, GAMEPLAY_SLOT_NORMAL, {0, 0, 0, 0}, GAMEPLAY_SLOT_NORMAL, {}},
        {"an empty body", true, GAMEPLAY_SLOT_NORMAL, {}, GAMEPLAY_SLOT_NORMAL, {}},
        {"slot 4", true, GAMEPLAY_SLOT_NORMAL, {4, 0, 0, 0, 0}, GAMEPLAY_SLOT_NORMAL, {}},
        {"slot 255", true, GAMEPLAY_SLOT_NORMAL, {255, 0, 0, 0, 0}, GAMEPLAY_SLOT_NORMAL, {}},
        {"the current slot", true, GAMEPLAY_SLOT_DIVERSION, {1}, GAMEPLAY_SLOT_DIVERSION, {}},
        {"\"Normal\" while a diversion goes on", true, GAMEPLAY_SLOT_DIVERSION, {2}, GAMEPLAY_SLOT_DIVERSION, {}},
        {"the client's diversion", false, GAMEPLAY_SLOT_NORMAL, {1}, GAMEPLAY_SLOT_DIVERSION, {"1:enter"}},
        {"the client's start request is no slot change",
         false,
         GAMEPLAY_SLOT_NORMAL,
         {3, 0, 0, 0, 0},
         GAMEPLAY_SLOT_NORMAL,
         {}},
    };
    for (const receive_case& c : cases) {
        SCOPED_TRACE(c.name);
        // From the host: this machine is the client; from the client: the
        // host.
        if (c.from_host) {
            as_guest();
        } else {
            as_host();
        }
        gameplay_msg_slots_at(c.current);
        send_gameplay_changed(c.body);
        deliver_all();
        EXPECT_EQ(gameplay_get_current(), c.after);
        EXPECT_EQ(g_gameplay_msg_calls, c.calls);
    }

    // A client hears only its host: here a member that does not host.
    as_guest();
    multi_connection other{};
    session.host = &other;
    gameplay_msg_slots_at(GAMEPLAY_SLOT_NORMAL);
    send_gameplay_changed({1});
    deliver_all();
    EXPECT_EQ(gameplay_get_current(), GAMEPLAY_SLOT_NORMAL);

    // A connection that is not a member of the current session.
    as_host();
    multi_session elsewhere;
    elsewhere.state = MULTI_SESSION_STARTED;
    multi_session_set_current(&elsewhere);
    send_gameplay_changed({1});
    deliver_all();
    multi_session_set_current(&session);
    EXPECT_EQ(gameplay_get_current(), GAMEPLAY_SLOT_NORMAL);
}

}  // namespace
