#include "game/multi/multi_core/multi_session.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "game/spawning/parked_vehicles.h"
#include "multi_session_support.h"

namespace {

using multi_test::bytes;

std::vector<uint32_t>& session_events()
{
    static std::vector<uint32_t> seen;
    return seen;
}

bool record_event(multi_session*, uint32_t event, void*, void*)
{
    if (event != MULTI_EVENT_UPDATE_PASS) {
        session_events().push_back(event);
    }
    return true;
}

class multi_session_test : public multi_test::session_fixture {
protected:
    void SetUp() override
    {
        session_fixture::SetUp();
        session_events().clear();
    }

    // A session as the joining machine sees it: this machine index 1, the
    // host a remote member with index 0, the game running.
    multi_session* client_session()
    {
        multi_session* const s = multi_session_create();
        multi_connection_set_index(s->local, 1);
        multi_connection_make_live(s->local);
        multi_connection* const host = add_member(s, 0, 5000);
        s->host = host;
        s->description.settings = multi_test::lan_settings();
        s->state = MULTI_SESSION_STARTED;
        s->target_state = MULTI_SESSION_STARTED;
        multi_session_set_current(s);
        return s;
    }
};

TEST_F(multi_session_test, session_ids_count_to_254_and_wrap_to_0)
{
    std::vector<uint8_t> ids;
    for (int i = 0; i < 300; ++i) {
        multi_session* const s = multi_session_create();
        ASSERT_NE(s, nullptr);
        ids.push_back(s->id);
        multi_session_destroy(s);
    }
    bool wrapped = false;
    for (size_t i = 2; i < ids.size(); ++i) {
        if (ids[i - 2] == 253) {
            EXPECT_EQ(ids[i - 1], 254);
            EXPECT_EQ(ids[i], 0);
            wrapped = true;
        }
        EXPECT_NE(ids[i], 255);
    }
    EXPECT_TRUE(wrapped);
}

TEST_F(multi_session_test, only_an_open_created_session_with_room_is_joinable)
{
    multi_session* const s = host_session(2);
    struct row {
        const char* what;
        uint8_t closed;
        uint8_t max_members;
        uint32_t state;
        uint8_t flags;
        bool joinable;
    };
    const row rows[] = {
        {"open, room, created", 0, 2, MULTI_SESSION_CREATED, MULTI_SESSION_FLAG_LAN, true},
        {"closed", 1, 2, MULTI_SESSION_CREATED, MULTI_SESSION_FLAG_LAN, false},
        {"full", 0, 1, MULTI_SESSION_CREATED, MULTI_SESSION_FLAG_LAN, false},
        {"started", 0, 2, MULTI_SESSION_STARTED, MULTI_SESSION_FLAG_LAN, false},
        {"started, join in progress", 0, 2, MULTI_SESSION_STARTED,
         MULTI_SESSION_FLAG_LAN | MULTI_SESSION_FLAG_JOIN_IN_PROGRESS, true},
        {"no session yet", 0, 2, MULTI_SESSION_OFFLINE, MULTI_SESSION_FLAG_LAN, false},
    };
    for (const row& r : rows) {
        s->description.settings.closed = r.closed;
        s->description.settings.max_members = r.max_members;
        s->description.settings.flags = r.flags;
        s->state = r.state;
        s->target_state = r.state;
        EXPECT_EQ(multi_session_is_joinable(s, nullptr), r.joinable) << r.what;
    }
    // A member's own connection counts even when the session is full.
    s->description.settings = multi_test::lan_settings(1);
    s->state = s->target_state = MULTI_SESSION_CREATED;
    EXPECT_TRUE(multi_session_is_joinable(s, s->local));
    s->left = 1;
    EXPECT_FALSE(multi_session_is_joinable(s, s->local));
    s->left = 0;
}

TEST_F(multi_session_test, a_second_settings_change_within_5_s_waits_for_the_timer)
{
    multi_session* const s = host_session();
    multi_session_add_listener(s, &record_event, nullptr, MULTI_EVENT_MODIFIED);
    multi_session_settings first = multi_test::lan_settings();
    first.permission = 0;
    multi_session_settings second = multi_test::lan_settings();
    second.permission = 2;
    EXPECT_EQ(multi_session_modify(s, &first), MULTI_PENDING);
    EXPECT_EQ(session_events().size(), 1u);  // applied at once
    EXPECT_EQ(s->description.settings.permission, 0);
    EXPECT_EQ(multi_session_modify(s, &second), MULTI_PENDING);
    for (int i = 0; i < 499; ++i) {
        pass();
    }
    EXPECT_EQ(s->description.settings.permission, 0);
    for (int i = 0; i < 2; ++i) {
        pass();
    }
    EXPECT_EQ(s->description.settings.permission, 2);
    EXPECT_EQ(session_events().size(), 2u);
    // Requests in the wrong state fail and change nothing.
    multi_session* const idle = multi_session_create();
    EXPECT_EQ(multi_session_modify(idle, &first), MULTI_FAILED);
    EXPECT_EQ(multi_session_start(idle), MULTI_FAILED);
    EXPECT_EQ(multi_session_end(idle), MULTI_FAILED);
    multi_session_destroy(idle);
}

TEST_F(multi_session_test, losing_the_host_while_running_ends_the_session)
{
    multi_session* const s = client_session();
    multi_session_add_listener(s, &record_event, nullptr, MULTI_EVENT_HOST_LOST);
    multi_session_remove_member(s, s->host, 3);
    EXPECT_EQ(session_events(), (std::vector<uint32_t>{MULTI_EVENT_HOST_LOST}));
    EXPECT_EQ(s->host, nullptr);
    EXPECT_EQ(s->target_state, MULTI_SESSION_OFFLINE);
    EXPECT_EQ(s->member_count, 1);
    // The queue then takes the session down: 3 -> 2 -> 1.
    pass();
    EXPECT_EQ(s->state, MULTI_SESSION_OFFLINE);
    EXPECT_TRUE(multi_session_is_idle(s));
}

TEST_F(multi_session_test, single_player_is_an_offline_session_this_machine_hosts)
{
    multi_session* const s = multi_session_create();
    multi_session_add_listener(s, &record_event, nullptr, ~0u);
    multi_session_set_current(s);
    // Without online services the session goes into the left mode first.
    EXPECT_EQ(multi_session_leave(s), MULTI_DONE);
    EXPECT_EQ(s->left, 1);
    multi_session_settings settings;
    multi_session_settings_init(&settings);
    settings.synced_system_id = multi_test::MEMBER_SYSTEM_ID;
    std::vector<uint32_t> states = {s->state};
    EXPECT_EQ(multi_session_host(s, &settings), MULTI_DONE);
    states.push_back(s->state);
    EXPECT_EQ(s->host, s->local);
    EXPECT_EQ(s->local->ready, 1);
    EXPECT_EQ(s->ready_mask, 1u);
    EXPECT_EQ(multi_session_start(s), MULTI_PENDING);
    pass();
    states.push_back(s->state);
    EXPECT_EQ(synced_system_member_value(s->member_system, s->local), 1);
    EXPECT_EQ(multi_session_end(s), MULTI_PENDING);
    pass();
    EXPECT_EQ(s->state, MULTI_SESSION_OFFLINE);
    states.push_back(MULTI_SESSION_OFFLINE);
    EXPECT_EQ(states, (std::vector<uint32_t>{1, 2, 3, 1}));
    EXPECT_EQ(session_events(),
              (std::vector<uint32_t>{MULTI_EVENT_LEFT_MODE, MULTI_EVENT_CREATED, MULTI_EVENT_MEMBER_READY,
                                     MULTI_EVENT_GAME_STARTED, MULTI_EVENT_GAME_ENDED, MULTI_EVENT_MEMBER_NOT_READY,
                                     MULTI_EVENT_DELETED}));
    for (int i = 0; i < 300; ++i) {
        pass();
    }
    EXPECT_TRUE(multi_test::sent_datagrams().empty());
}

TEST_F(multi_session_test, the_current_session_decides_who_spawns_parked_vehicles)
{
    multi_session* const hosted = host_session();
    EXPECT_TRUE(spawn_parking_allowed(SPAWN_PARKING_CHANNEL_COOP));
    multi_session_set_current(nullptr);
    multi_session_destroy(hosted);
    client_session();
    EXPECT_FALSE(spawn_parking_allowed(SPAWN_PARKING_CHANNEL_COOP));
}

TEST_F(multi_session_test, host_clocks_run_and_pause_with_the_game)
{
    multi_session* const s = host_session();
    add_member(s, 1, 5001);
    const uint32_t game = s->game_clock.value;
    const uint32_t real = s->real_clock.value;
    for (int i = 0; i < 10; ++i) {
        pass();
    }
    EXPECT_EQ(s->game_clock.value, game + 100);
    EXPECT_EQ(s->real_clock.value, real + 100);
    multi_sessions_pause_clock();
    for (int i = 0; i < 10; ++i) {
        pass();
    }
    EXPECT_EQ(s->game_clock.value, game + 100);
    EXPECT_EQ(s->real_clock.value, real + 200);
    multi_sessions_unpause_clock();
    multi_sessions_unpause_clock();  // never below 0
    EXPECT_EQ(s->pause_count, 0);
    // The heartbeat: "clock" {u32 game, u32 real} to the members every 2 s
    // (the member never acknowledges, so each one is also resent).
    multi_test::sent_datagrams().clear();
    const uint32_t window_start = s->game_clock.value;
    std::set<bytes> clocks;
    for (int i = 0; i < 400; ++i) {
        pass();
        for (const bytes& m : multi_test::take_sent_messages()) {
            const uint32_t carried = m.size() == 11 ? m[3] | m[4] << 8 | m[5] << 16 | uint32_t(m[6]) << 24 : 0;
            if (m[0] == MULTI_TYPE_CLOCK && carried > window_start) {
                clocks.insert(m);
                ASSERT_EQ(m.size(), 11u);
                EXPECT_EQ(m[1], 8);
            }
        }
    }
    EXPECT_EQ(clocks.size(), 2u);
}

TEST_F(multi_session_test, a_client_clock_blends_forward_and_never_runs_back)
{
    multi_session* const s = client_session();
    multi_session_set_clocks(s, 10000, 20000);
    EXPECT_EQ(s->game_clock.value, 10000u);
    const auto clock_from = [&](multi_connection* from, uint32_t game, uint32_t real) {
        bytes m = {MULTI_TYPE_CLOCK, 8, 0};
        for (const uint32_t v : {game, real}) {
            for (int i = 0; i < 4; ++i) {
                m.push_back(static_cast<uint8_t>(v >> (8 * i)));
            }
        }
        multi_test::reader r(m);
        multi_sender sender{&from->address, from};
        multi_clock_handler(&r.packet, &sender);
    };
    // The host's clock is 500 ms ahead: the client catches up over 1 s.
    clock_from(s->host, 10500, 20500);
    uint32_t last = s->game_clock.value;
    for (int i = 0; i < 100; ++i) {
        pass();
        EXPECT_GE(s->game_clock.value, last);
        last = s->game_clock.value;
    }
    EXPECT_EQ(s->game_clock.value, 10500u + 1000u);
    // An older message is ignored; one behind the start is blended towards,
    // never jumped to, and the value does not go back.
    clock_from(s->host, 9000, 20100);
    pass();
    EXPECT_EQ(s->game_clock.value, 10500u + 1010u);
    clock_from(s->host, 11000, 21600);
    for (int i = 0; i < 100; ++i) {
        pass();
        EXPECT_GE(s->game_clock.value, last);
        last = s->game_clock.value;
    }
    // Only the host's clock counts, and not on the host.
    const uint32_t before = s->game_clock.target;
    multi_connection_set_index(s->local, 1);
    clock_from(s->local, 50000, 60000);
    EXPECT_EQ(s->game_clock.target, before);
}

TEST_F(multi_session_test, the_host_repairs_then_removes_a_member_whose_links_differ)
{
    multi_session* const s = host_session();
    multi_connection* const member = add_member(s, 1, 5001);
    multi_session_make_ready(s, member);
    // The member reports a value the host does not have (only member 0).
    member->member_state = 1;
    const auto keep_alive = [&] { member->last_receive_time = multi_test::fake_clock(); };
    std::vector<bytes> repair;
    uint32_t repaired_at = 0;
    uint32_t removed_at = 0;
    for (uint32_t i = 1; i <= 3000 && removed_at == 0; ++i) {
        keep_alive();
        pass();
        member->member_state = 1;  // it never agrees
        if (multi_session_find_member(s, 1) == nullptr) {
            removed_at = i;
            break;
        }
        for (const bytes& m : multi_test::take_queued(member)) {
            const bytes body = multi_test::body_of(m);
            const bool announce =
                m[0] == MULTI_TYPE_JOIN_REL && body.size() > 1 && body[0] == MULTI_JOIN_KIND_NEW_MEMBER;
            const bool ask = m[0] == 25 && body == bytes{1};
            if (announce || ask) {
                repaired_at = repaired_at == 0 ? i : repaired_at;
                repair.push_back(m);
            }
        }
    }
    // After 5 s the host introduces the member it lacks and asks again;
    // 20 s later it removes the member.
    EXPECT_GE(repaired_at, 499u);
    EXPECT_LE(repaired_at, 502u);
    EXPECT_EQ(repair.size(), 2u);
    EXPECT_GE(removed_at, repaired_at + 1999);
    EXPECT_LE(removed_at, repaired_at + 2002);
    EXPECT_EQ(s->host, s->local);
    pass();
    EXPECT_EQ(s->ready_mask, 1u);
    EXPECT_EQ(s->local->member_state, 1u);  // its own value follows the ready mask
}

}  // namespace
