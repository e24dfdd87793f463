// Announcements and control transfer as one machine sees them: messages
// from member 1 are written by hand (layouts as in dc_wire_golden_test) and
// handed to the handlers; what this machine sends is read off the member's
// queues.
#include "game/multi/multi_core/delta_compression/dc_announce.h"

#include <gtest/gtest.h>

#include <cstring>

#include "../multi_wire_support.h"
#include "dc_session_support.h"
#include "game/multi/multi_core/delta_compression/dc_baseline.h"
#include "game/multi/multi_core/delta_compression/dc_history.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/delta_compression/dc_ownership.h"
#include "game/multi/multi_core/synced_system.h"
#include "game/multi/multi_game/machinima.h"
#include "game/multi/multi_game/multi_wait.h"
#include "game/objects/base_object.h"

namespace {

using multi_test::bytes;
constexpr uint8_t TYPE = DC_TEST_BODY_TYPE_ID;

using dc_test::hi;
using dc_test::lo;

class dc_announce : public dc_test::dc_peer_fixture {
protected:
    void TearDown() override
    {
        multi_wait_cancel_all();
        dc_peer_fixture::TearDown();
    }

    // dc_create of the test body from member 1: header, then the handle and
    // a pose at rest at the origin.
    static bytes create_body(uint16_t net_id, uint8_t controller, uint64_t handle)
    {
        bytes b = {0, 0, 0, 0, lo(net_id), hi(net_id), TYPE, 0x01, controller, 0};
        for (uint32_t i = 0; i < 8; ++i) {
            b.push_back(static_cast<uint8_t>(handle >> (8 * i)));
        }
        bytes pose(52, 0);
        const float w = 1.0f;
        std::memcpy(pose.data() + 24, &w, 4);
        b.insert(b.end(), pose.begin(), pose.end());
        return b;
    }

    // A baseline of the body in this machine's history, made by `producer`
    // `age_ms` ago.
    static dc_baseline* add_baseline(dc_master_object* entry, uint8_t producer, uint32_t age_ms, uint8_t id = 0)
    {
        dc_baseline* const b = dc_baseline_alloc(&dc_test_body_registration(), entry);
        if (b != nullptr) {
            b->time = multi_get_session_time() - age_ms;
            b->id = id;
            b->producer = producer;
            b->valid_mask = 0x3F;
            dc_history_insert(dc_entry_local_state(entry), b);
        }
        return b;
    }

    // A body bound here, allocated and controlled by member 1, which has it.
    dc_master_object* remote_body(uint16_t net_id, uint64_t handle)
    {
        deliver(DC_MSG_CREATE, create_body(net_id, 1, handle), dc_create_handler);
        dc_master_object* const entry = dc_find_by_net_id(net_id);
        EXPECT_NE(entry, nullptr);
        return entry;
    }
};

TEST_F(dc_announce, a_create_from_the_controller_makes_and_binds_the_copy)
{
    dc_master_object* const entry = remote_body(0x1009, 10);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->controller_index, 1);
    EXPECT_TRUE(dc_entry_is_bound(entry));
    EXPECT_NE(dc_test_body_find(10), nullptr);
    EXPECT_EQ(dc_entry_state_for(entry, 1)->presence_flags, 1) << "the sender has it";
    EXPECT_EQ(dc_delayed_event_count(), 0u);
}

TEST_F(dc_announce, headers_naming_another_controller_or_an_unknown_type_are_skipped)
{
    struct row {
        const char* what;
        uint8_t controller;
        uint8_t type;
    };
    const row rows[] = {
        {"this machine as controller of a new entry", 0, TYPE},
        {"a third machine", 5, TYPE},
        {"a type id past the registry", 1, 16},
        {"an unregistered type", 1, 3},
    };
    for (const row& r : rows) {
        bytes b = create_body(0x100A, r.controller, 11);
        b[6] = r.type;
        deliver(DC_MSG_CREATE, b, dc_create_handler);
        EXPECT_EQ(dc_find_by_net_id(0x100A), nullptr) << r.what;
        EXPECT_EQ(dc_test_body_find(11), nullptr) << r.what;
        EXPECT_EQ(dc_delayed_event_count(), 0u) << r.what << ": nothing waits";
    }
    // Nobody (255) is a valid controller for a new entry.
    deliver(DC_MSG_CREATE, create_body(0x100A, DC_CONTROLLER_NONE, 11), dc_create_handler);
    EXPECT_NE(dc_find_by_net_id(0x100A), nullptr);
}

TEST_F(dc_announce, a_detach_that_beats_its_create_leaves_a_tombstone)
{
    deliver(DC_MSG_DETACH, {0x01, 0x07, 0x10, TYPE, 1, 0}, dc_detach_handler);
    EXPECT_EQ(dc_delayed_event_count(), 1u);
    deliver(DC_MSG_CREATE, create_body(0x1007, 1, 12), dc_create_handler);
    EXPECT_EQ(dc_find_by_net_id(0x1007), nullptr) << "never created";
    EXPECT_EQ(dc_test_body_find(12), nullptr);
    EXPECT_EQ(dc_delayed_event_count(), 0u) << "the tombstone and the create both went";
}

// Member 1's header arrived, its create was lost; the detach comes before
// the create is sent again.
TEST_F(dc_announce, a_detach_of_an_entry_known_only_by_its_header_keeps_the_late_create_out)
{
    dc_master_object* const known = dc_entry_find_or_alloc(0x100C, TYPE, 1, 0);
    ASSERT_NE(known, nullptr);
    dc_entry_state_for(known, 1)->presence_flags = 1;
    deliver(DC_MSG_DETACH, {0x01, 0x0C, 0x10, TYPE, 1, 0}, dc_detach_handler);
    EXPECT_EQ(dc_delayed_event_count(), 1u);
    deliver(DC_MSG_CREATE, create_body(0x100C, 1, 15), dc_create_handler);
    EXPECT_EQ(dc_test_body_find(15), nullptr) << "no copy of an object its sender removed";
    EXPECT_EQ(dc_find_by_net_id(0x100C), nullptr);
    EXPECT_EQ(dc_delayed_event_count(), 0u);
}

TEST_F(dc_announce, a_create_while_a_take_waits_cancels_both)
{
    // A give for an entry that does not exist here yet waits.
    deliver(DC_MSG_OWN, {0x01, 0x08, 0x10, TYPE, 1}, dc_own_handler);
    EXPECT_EQ(dc_delayed_event_count(), 1u);
    deliver(DC_MSG_CREATE, create_body(0x1008, 1, 13), dc_create_handler);
    EXPECT_EQ(dc_find_by_net_id(0x1008), nullptr);
    EXPECT_EQ(dc_delayed_event_count(), 0u);
}

TEST_F(dc_announce, a_detach_from_the_controller_releases_the_copy)
{
    dc_master_object* const entry = remote_body(0x100B, 14);
    ASSERT_NE(entry, nullptr);
    deliver(DC_MSG_DETACH, {0x01, 0x0B, 0x10, TYPE, 1, 0}, dc_detach_handler);
    EXPECT_EQ(dc_test_body_find(14), nullptr) << "release_remote removed the body";
    EXPECT_EQ(dc_find_by_net_id(0x100B), nullptr);
}

TEST_F(dc_announce, the_401st_queued_object_is_announced_at_once)
{
    peer->objects_awaiting_count = MULTI_OBJECTS_AWAITING;
    place(15);
    ASSERT_NE(dc_create_entry(15, TYPE), nullptr);
    EXPECT_EQ(peer->objects_awaiting_count, MULTI_OBJECTS_AWAITING);
    EXPECT_EQ(sent_of(DC_MSG_CREATE).size(), 1u);
}

TEST_F(dc_announce, objects_made_during_a_suspension_are_announced_when_it_ends)
{
    dc_suspend_begin();
    place(16);
    dc_master_object* const entry = dc_create_entry(16, TYPE);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(peer->objects_awaiting_count, 0u) << "nothing queued while suspended";
    dc_flush_creates(peer);
    EXPECT_TRUE(sent_of(DC_MSG_CREATE).empty());
    dc_suspend_end();
    EXPECT_EQ(sent_of(DC_MSG_CREATE).size(), 1u);
    EXPECT_EQ(dc_entry_state_for(entry, 1)->create_flags & 1u, 1u);
    dc_suspend_begin();
    dc_suspend_end();
    EXPECT_TRUE(sent_of(DC_MSG_CREATE).empty()) << "announced once";
}

TEST_F(dc_announce, a_leaving_controller_hands_its_objects_here_with_new_net_ids)
{
    dc_master_object* const entry = remote_body(0x100C, 17);
    ASSERT_NE(entry, nullptr);
    entry->epoch = 3;
    dc_member_stopped(peer);
    ASSERT_EQ(dc_find_by_handle(17, TYPE), entry);
    EXPECT_EQ(entry->controller_index, 0) << "taken here";
    EXPECT_EQ(entry->epoch, 11) << "epoch + 8";
    EXPECT_EQ(entry->net_id >> 12, 0) << "a net id of the local range";
    EXPECT_EQ(dc_find_by_net_id(entry->net_id), entry);
    EXPECT_EQ(dc_find_by_net_id(0x100C), nullptr);
    EXPECT_EQ(dc_entry_state_for(entry, 1), nullptr) << "its states went";
}

// ---- control ----

struct request_log {
    int calls = 0;
    bool granted = false;
};

void note_request(dc_master_object*, uintptr_t user, bool granted)
{
    auto* const log = reinterpret_cast<request_log*>(user);
    ++log->calls;
    log->granted = granted;
}

TEST_F(dc_announce, requests_call_back_at_once_here_and_go_to_the_controller_once)
{
    place(20);
    dc_master_object* const mine = dc_create_entry(20, TYPE);
    ASSERT_NE(mine, nullptr);
    multi_test::take_queued(peer);
    request_log here;
    dc_request_control(mine, note_request, reinterpret_cast<uintptr_t>(&here));
    EXPECT_EQ(here.calls, 1);
    EXPECT_TRUE(here.granted);
    EXPECT_TRUE(sent_of(DC_MSG_OWN).empty());

    dc_master_object* const theirs = remote_body(0x1014, 21);
    ASSERT_NE(theirs, nullptr);
    request_log there;
    dc_request_control(theirs, note_request, reinterpret_cast<uintptr_t>(&there));
    dc_request_control(theirs, note_request, reinterpret_cast<uintptr_t>(&there));
    EXPECT_EQ(sent_of(DC_MSG_OWN).size(), 1u) << "the same pair asks once";
    EXPECT_EQ(there.calls, 0);
    base_object probe;
    probe.net_entry = theirs;
    EXPECT_TRUE(object_has_ownership_request(&probe));
    EXPECT_TRUE(object_has_ownership_request(&probe, note_request, reinterpret_cast<uintptr_t>(&there)));
    probe.net_entry = nullptr;

    // A refusal from someone who does not control it is ignored; the
    // controller's ends the request.
    theirs->controller_index = DC_CONTROLLER_NONE;
    deliver(DC_MSG_OWN, {0x02, 0x14, 0x10}, dc_own_handler);
    EXPECT_EQ(there.calls, 1) << "controlled by nobody: granted";
    EXPECT_TRUE(there.granted);
}

TEST_F(dc_announce, a_give_to_a_member_without_the_object_changes_nothing)
{
    place(22);
    dc_master_object* const entry = dc_create_entry(22, TYPE);
    ASSERT_NE(entry, nullptr);
    multi_test::take_queued(peer);
    EXPECT_FALSE(dc_give_control(entry, peer));
    EXPECT_FALSE(dc_give_control(entry, nullptr));
    EXPECT_EQ(entry->controller_index, 0);
    EXPECT_EQ(entry->epoch, 0);
    EXPECT_TRUE(sent_of(DC_MSG_OWN).empty());
}

TEST_F(dc_announce, announces_apply_unless_stale)
{
    place(23);
    dc_master_object* const entry = dc_create_entry(23, TYPE);
    ASSERT_NE(entry, nullptr);
    const uint16_t id = entry->net_id;
    entry->epoch = 200;
    deliver(DC_MSG_OWN, {0x03, lo(id), hi(id), 72}, dc_own_handler);  // 128 back
    EXPECT_EQ(entry->controller_index, 0);
    deliver(DC_MSG_OWN, {0x03, lo(id), hi(id), 200}, dc_own_handler);  // difference 0
    EXPECT_EQ(entry->controller_index, 1);
}

TEST_F(dc_announce, a_give_with_state_is_taken_announced_and_applied)
{
    dc_master_object* const entry = remote_body(0x1018, 24);
    ASSERT_NE(entry, nullptr);
    // Give, epoch 1, state follows: hit points 7 against the default state.
    deliver(DC_MSG_OWN, {0x19, 0x18, 0x10, TYPE, 1, 0xFF, 0x04, 7, 0, 0, 0}, dc_own_handler);
    EXPECT_EQ(dc_delayed_event_count(), 0u) << "applied at once";
    EXPECT_EQ(entry->controller_index, 0);
    EXPECT_EQ(entry->epoch, 1);
    EXPECT_EQ(dc_test_body_find(24)->state.hit_points, 7u);
    EXPECT_TRUE(sent_of(DC_MSG_OWN).empty()) << "no announce back to the giver";
}

TEST_F(dc_announce, a_take_refused_65_times_is_forced_at_the_next_attempt)
{
    dc_master_object* const entry = remote_body(0x101A, 30);
    ASSERT_NE(entry, nullptr);
    dc_test_body_registration().refusing_takes = true;
    deliver(DC_MSG_OWN, {0x01, 0x1A, 0x10, TYPE, 1}, dc_own_handler);
    for (uint32_t pass = 0; pass < 64; ++pass) {
        multi_wait_signal(MULTI_WAIT_GAMEPLAY_PASS, nullptr);
    }
    EXPECT_EQ(dc_delayed_event_count(), 1u) << "65 refusals so far";
    EXPECT_EQ(entry->controller_index, 1);
    EXPECT_TRUE(dc_entry_in_handover(entry));
    multi_wait_signal(MULTI_WAIT_GAMEPLAY_PASS, nullptr);
    dc_test_body_registration().refusing_takes = false;
    EXPECT_EQ(dc_delayed_event_count(), 0u);
    EXPECT_EQ(entry->controller_index, 0) << "taken without asking";
    EXPECT_FALSE(dc_entry_in_handover(entry));
}

TEST_F(dc_announce, a_give_from_a_member_that_does_not_control_the_object_is_dropped)
{
    place(25);
    dc_master_object* const entry = dc_create_entry(25, TYPE);
    ASSERT_NE(entry, nullptr);
    const uint16_t id = entry->net_id;
    dc_entry_state_for(entry, 1)->presence_flags = 1;
    deliver(DC_MSG_OWN, {0x01, lo(id), hi(id), TYPE, 4}, dc_own_handler);
    EXPECT_EQ(dc_delayed_event_count(), 0u);
    EXPECT_EQ(entry->controller_index, 0);
    EXPECT_EQ(entry->epoch, 0);
}

TEST_F(dc_announce, the_apply_pass_shows_the_copy_between_two_baselines)
{
    dc_master_object* const entry = remote_body(0x1019, 26);
    ASSERT_NE(entry, nullptr);
    dc_object_state* const own = dc_entry_local_state(entry);
    const uint32_t now = multi_get_session_time();
    for (uint32_t i = 0; i < 2; ++i) {
        dc_baseline* const b = dc_baseline_alloc(&dc_test_body_registration(), entry);
        ASSERT_NE(b, nullptr);
        dc_test_body_state s{};
        s.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
        s.position = {10.0f * static_cast<float>(i), 0.0f, 0.0f};
        std::memcpy(b->data, &s, sizeof(s));
        b->valid_mask = 0x3F;
        b->time = now - 200 + 100 * i;
        b->id = static_cast<uint8_t>(i);
        b->producer = 1;
        dc_history_insert(own, b);
    }
    // Shown 150 ms behind (the first pass steps the delay target-ward only
    // when they differ): halfway between the two.
    dc_apply_pass();
    EXPECT_NEAR(dc_test_body_find(26)->state.position.x, 5.0f, 1e-4f);
    entry->holds = 1;
    dc_test_body_find(26)->state.position.x = -1.0f;
    dc_apply_pass();
    EXPECT_EQ(dc_test_body_find(26)->state.position.x, -1.0f) << "a held copy is not applied";
}

TEST_F(dc_announce, a_rebind_hands_the_object_over_and_keeps_the_entry_under_its_new_key)
{
    place(27);
    dc_master_object* const entry = dc_create_entry(27, TYPE);
    ASSERT_NE(entry, nullptr);
    dc_entry_state_for(entry, 1)->presence_flags = 1;
    multi_test::take_queued(peer);
    dc_entry_rebind(entry, 28);
    EXPECT_EQ(entry->controller_index, 1) << "given to the member that has it";
    EXPECT_EQ(dc_find_by_handle(28, TYPE), entry);
    EXPECT_EQ(dc_find_by_handle(27, TYPE), nullptr);
    EXPECT_EQ(sent_of(DC_MSG_OWN).size(), 1u);
}

TEST_F(dc_announce, a_full_baseline_pool_evicts_old_baselines_but_never_the_acknowledged_one)
{
    place(29);
    dc_master_object* const entry = dc_create_entry(29, TYPE);
    ASSERT_NE(entry, nullptr);
    dc_object_state* const theirs = dc_entry_state_for(entry, 1);
    const uint32_t now = multi_get_session_time();
    dc_baseline* const acknowledged = dc_baseline_alloc(&dc_test_body_registration(), entry);
    ASSERT_NE(acknowledged, nullptr);
    acknowledged->id = 0;
    acknowledged->producer = 0;
    acknowledged->time = now - 10000;
    dc_history_insert(theirs, acknowledged);
    theirs->ack_id = 0;
    theirs->ack_time = acknowledged->time;
    // Newer than the acknowledged one, yet all older than 500 ms: only the
    // forced prune may take them.
    uint32_t made = 0;
    for (;;) {
        const uint64_t before = dc_baseline_pool_used_bytes();
        dc_baseline* const b = dc_baseline_alloc(&dc_test_body_registration(), entry);
        ASSERT_NE(b, nullptr);
        b->id = static_cast<uint8_t>(1 + made % 254);
        b->producer = 0;
        b->time = now - 5000 + made / 16;  // never earlier than the last: inserted at the head
        dc_history_insert(theirs, b);
        ++made;
        if (dc_baseline_pool_used_bytes() <= before) {
            break;  // the pool was full and pruning made the room
        }
    }
    EXPECT_GT(made, 10000u);
    EXPECT_LT(theirs->baseline_count, made) << "old ones were evicted";
    EXPECT_EQ(dc_history_find(theirs, 0, 0), acknowledged) << "the acknowledged baseline stays";
}

// Clip playback as the clip player would set it; back to idle at the end.
struct dc_announce_playback {
    dc_announce_playback(uint8_t clip_state, uint8_t step, uint16_t reserved)
    {
        machinima_set_playback(clip_state, step, reserved);
    }
    ~dc_announce_playback() { machinima_set_playback(0, 0, 0); }
};

TEST_F(dc_announce, a_removal_played_from_a_clip_waits_until_the_copy_has_shown_its_last_baseline)
{
    dc_master_object* const shown = remote_body(0x1020, 30);
    ASSERT_NE(remote_body(0x1021, 31), nullptr);
    ASSERT_NE(shown, nullptr);
    dc_baseline* const last = add_baseline(shown, 1, 50);
    ASSERT_NE(last, nullptr);
    const dc_announce_playback playing(2, 5, 0);

    deliver(DC_MSG_DETACH, {0x01, 0x20, 0x10, TYPE, 1, 0}, dc_detach_handler);
    deliver(DC_MSG_DETACH, {0x01, 0x21, 0x10, TYPE, 1, 0}, dc_detach_handler);
    EXPECT_EQ(dc_test_body_find(31), nullptr) << "a copy with nothing left to show goes at once";
    EXPECT_NE(dc_test_body_find(30), nullptr) << "its last baseline is still to be shown";
    EXPECT_EQ(dc_delayed_destruction_count(), 1u);

    multi_wait_signal(MULTI_WAIT_GAMEPLAY_PASS, nullptr);
    EXPECT_NE(dc_test_body_find(30), nullptr);
    // Older than the interpolation delay and the linger time together.
    last->time = multi_get_session_time() - (dc_interpolation_delay() + 101);
    multi_wait_signal(MULTI_WAIT_GAMEPLAY_PASS, nullptr);
    EXPECT_EQ(dc_test_body_find(30), nullptr);
    EXPECT_EQ(dc_delayed_destruction_count(), 0u);
}

TEST_F(dc_announce, the_end_of_a_clip_takes_back_what_this_machine_controlled_but_the_reserved_entry)
{
    place(32);
    place(33);
    dc_master_object* const played = dc_create_entry(32, TYPE);
    dc_master_object* const reserved = dc_create_entry(33, TYPE);
    ASSERT_NE(played, nullptr);
    ASSERT_NE(reserved, nullptr);
    dc_master_object* const theirs = remote_body(0x1022, 34);
    ASSERT_NE(theirs, nullptr);
    const uint16_t reserved_id = reserved->net_id;
    for (dc_master_object* e : {played, reserved, theirs}) {
        ASSERT_NE(add_baseline(e, 0, 10, 1), nullptr);
        ASSERT_NE(add_baseline(e, 1, 10, 2), nullptr);
        e->header_sent |= 1;  // this machine's bit
    }
    const dc_announce_playback ended(4, 0, reserved_id);
    dc_clip_cleanup();

    EXPECT_EQ(dc_test_body_find(32), nullptr) << "what it controlled is released";
    EXPECT_EQ(dc_find_by_net_id(played->net_id), nullptr) << "and its entry purged";
    ASSERT_EQ(dc_find_by_net_id(reserved_id), reserved);
    EXPECT_TRUE(dc_entry_is_bound(reserved));
    EXPECT_NE(dc_history_find(dc_entry_local_state(reserved), 1, 0), nullptr) << "the reserved entry keeps all";
    EXPECT_EQ(reserved->header_sent & 1, 1);
    // Member 1's copy stays, without what this machine made of it.
    ASSERT_EQ(dc_find_by_net_id(0x1022), theirs);
    EXPECT_NE(dc_test_body_find(34), nullptr);
    EXPECT_EQ(dc_history_find(dc_entry_local_state(theirs), 1, 0), nullptr);
    EXPECT_NE(dc_history_find(dc_entry_local_state(theirs), 2, 1), nullptr);
    EXPECT_EQ(theirs->header_sent & 1, 0);
}

}  // namespace
