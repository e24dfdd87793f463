// Shared by the multiplayer core tests: a clock the test moves, the core
// type table, and clean pools.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/multi/multi_core/multi_clock.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/multi_send.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/synced_system.h"
#include "lib/jolib/util/time/clocks.h"
#include "lib/jolib/util/time/frame_timer.h"

namespace multi_test {

// The multiplayer clock of the tests is the core library's real-time
// clock, so that the connection layer and the timestamps of the sessions
// read one time. Moving it moves the game clock by the same step.
struct test_clock {
    uint32_t load() const { return static_cast<uint32_t>(clocks_get_state().real_ms); }
    test_clock& operator=(uint32_t ms)
    {
        clocks_state state = clocks_get_state();
        state.real_ms = static_cast<int32_t>(ms);
        state.game_ms = static_cast<int32_t>(ms);
        state.carried_fraction = 0.0f;
        clocks_set_state(state);
        return *this;
    }
    test_clock& operator+=(uint32_t ms)
    {
        clocks_advance(static_cast<float>(ms));
        return *this;
    }
};

inline test_clock& fake_now()
{
    static test_clock clock;
    return clock;
}

inline uint32_t fake_clock()
{
    return fake_now().load();
}

// One main-loop pass of `ms` milliseconds: the frame time every pass reads,
// with the clocks advanced by the same step.
inline void pass_time(uint32_t ms)
{
    frame_timer_update(false, 0.0f, 1000.0f / static_cast<float>(ms), 0);
}

// Test types above the core range.
constexpr uint8_t TYPE_UNRELIABLE = 100;
constexpr uint8_t TYPE_RELIABLE = 101;
constexpr uint8_t TYPE_ORDERED = 102;

struct received {
    uint8_t type;
    uint32_t value;
    multi_connection* from;
};

inline std::vector<received>& log()
{
    static std::vector<received> entries;
    return entries;
}

inline void record_handler(multi_packet* packet, multi_sender* sender)
{
    uint32_t value = 0;
    bitstream_read_bytes(&packet->stream, &value, 4);
    log().push_back({multi_packet_type_id(packet), value, sender->connection});
}

// This machine (index 0, the host) and one remote member (index 1), both
// live and in the session's ring.
inline void two_member_session(multi_session& session, multi_connection*& local, multi_connection*& remote)
{
    const multi_address self = multi_address_udp(0x7F000001, 5000);
    const multi_address peer = multi_address_udp(0x7F000001, 5001);
    local = multi_connection_create(&self, 0, &session, nullptr, true);
    remote = multi_connection_create(&peer, 1, &session, nullptr, false);
    ASSERT_NE(local, nullptr);
    ASSERT_NE(remote, nullptr);
    local->state = MULTI_STATE_LIVE;
    remote->state = MULTI_STATE_LIVE;
    multi_session_ring_add(&session, local);
    multi_session_ring_add(&session, remote);
    session.local = local;
    session.host = local;
}

// Every member of a two-member session stands in the game in the session's
// member-state system (value 2, joined and started), so a co-op game counts
// as running.
inline void two_members_in_game(multi_session& session, synced_system& system, synced_system_member (&members)[2])
{
    for (synced_system_member& member : members) {
        member.value = 2;
        member.started = 1;
        member.joined = 1;
    }
    system.members = members;
    system.member_count = 2;
    system.session = &session;
    session.member_system = &system;
    session.member_count = 2;
}

class core_fixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_now() = 100000;
        multi_clock_set(&fake_clock);
        multi_packet_table_clear();
        multi_core_register_packets();
        multi_packet_register(TYPE_UNRELIABLE, "t_unrel", nullptr, record_handler, MULTI_DIR_BOTH, 0, MULTI_NO_STREAM);
        multi_packet_register(TYPE_RELIABLE, "t_rel", nullptr, record_handler, MULTI_DIR_BOTH, 5, MULTI_NO_STREAM);
        multi_packet_register(TYPE_ORDERED, "t_ord", nullptr, record_handler, MULTI_DIR_BOTH, 5, 3);
        multi_connections_init_pools();
        // The upload budget is process-wide: every test starts from none.
        multi_set_upload_bandwidth(0);
        multi_session_set_current(nullptr);
        multi_session_set_listening(nullptr);
        log().clear();
    }

    void TearDown() override
    {
        multi_connections_shutdown();
        multi_session_set_current(nullptr);
        multi_session_set_listening(nullptr);
        multi_clock_set(nullptr);
    }

    // A message of a test type carrying one 32-bit value.
    static void build(multi_packet* packet, uint8_t type, uint32_t value)
    {
        ASSERT_TRUE(multi_packet_begin(packet, type));
        bitstream_write_bytes(&packet->stream, &value, 4);
        multi_packet_finish(packet);
    }
};

}  // namespace multi_test
