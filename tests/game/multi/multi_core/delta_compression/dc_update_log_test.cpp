// The per-connection bookkeeping of replication updates: the received-update
// acknowledgements, the sent-update log and what clears a peer's bases.
#include <gtest/gtest.h>

#include <vector>

#include "dc_session_support.h"
#include "game/multi/multi_core/bitstream.h"
#include "game/multi/multi_core/delta_compression/dc_baseline.h"
#include "game/multi/multi_core/delta_compression/dc_history.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/delta_compression/dc_update.h"
#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_core/synced_system.h"

namespace {

class dc_update_log : public dc_test::dc_session_fixture {
protected:
    void SetUp() override
    {
        dc_session_fixture::SetUp();
        synced_system* const system = replication.system();
        system->members[1].joined = 1;
        system->members[1].started = 1;
        system->members[1].value = 2;
    }

    // An entry created here whose state towards the peer holds one sent
    // baseline of the id.
    dc_master_object* sent_entry(object_handle key, uint8_t baseline_id, uint32_t time)
    {
        dc_master_object* const entry = dc_create_entry(key, DC_TEST_BODY_TYPE_ID);
        EXPECT_NE(entry, nullptr);
        if (entry == nullptr) {
            return nullptr;
        }
        dc_object_state* const state = dc_entry_state_for(entry, 1);
        dc_baseline* const b = dc_baseline_alloc(dc_get_type(entry->type_id), entry);
        EXPECT_NE(b, nullptr);
        b->id = baseline_id;
        b->time = time;
        b->producer = 0;
        dc_history_insert(state, b);
        return entry;
    }
};

TEST_F(dc_update_log, an_update_split_over_two_records_is_acknowledged_whole)
{
    std::vector<dc_master_object*> entries;
    for (uint32_t i = 0; i < 40; ++i) {
        entries.push_back(sent_entry(0x100 + i, 3, 1000));
        ASSERT_NE(entries.back(), nullptr);
        multi_connection_log_update(peer, 7, 3, entries.back()->net_id);
    }
    dc_master_object* const later = sent_entry(0x200, 4, 1100);
    multi_connection_log_update(peer, 8, 4, later->net_id);

    multi_connection_ack_baselines(peer, 7);
    for (dc_master_object* entry : entries) {
        EXPECT_EQ(dc_entry_state_for(entry, 1)->ack_id, 3) << entry->net_id;
    }
    EXPECT_EQ(dc_entry_state_for(later, 1)->ack_id, DC_BASELINE_ID_NONE) << "a newer update is not acknowledged";

    multi_connection_ack_baselines(peer, 8);
    EXPECT_EQ(dc_entry_state_for(later, 1)->ack_id, 4);
    EXPECT_EQ(dc_entry_state_for(later, 1)->ack_time, 1100u);
}

TEST_F(dc_update_log, the_acknowledgement_list_keeps_the_last_16)
{
    for (uint16_t q = 1; q <= 18; ++q) {
        multi_connection_queue_ack(peer, q);
    }
    EXPECT_EQ(peer->update_ack_count, 18u);
    EXPECT_EQ(peer->update_acks[0], 17);
    EXPECT_EQ(peer->update_acks[1], 18);
    EXPECT_EQ(peer->update_acks[2], 3);
}

TEST_F(dc_update_log, dc_dirty_clears_the_bases_of_objects_controlled_here_only)
{
    dc_master_object* const mine = sent_entry(0x300, 5, 1000);
    dc_master_object* const theirs = sent_entry(0x301, 6, 1000);
    theirs->controller_index = 1;
    dc_entry_state_for(mine, 1)->ack_id = 5;

    const uint8_t wire[] = {3,
                            static_cast<uint8_t>(mine->net_id),
                            static_cast<uint8_t>(mine->net_id >> 8),
                            static_cast<uint8_t>(theirs->net_id),
                            static_cast<uint8_t>(theirs->net_id >> 8),
                            0x77};  // the third id is cut short
    multi_packet in;
    multi_packet_init_reader(&in, wire, sizeof wire, sizeof wire);
    multi_sender sender{&peer->address, peer};
    dc_dirty_handler(&in, &sender);
    EXPECT_EQ(dc_entry_state_for(mine, 1)->history, nullptr);
    EXPECT_EQ(dc_entry_state_for(mine, 1)->ack_id, DC_BASELINE_ID_NONE);
    EXPECT_NE(dc_entry_state_for(theirs, 1)->history, nullptr) << "the peer controls it";

    dc_connection_reset(peer);
    EXPECT_EQ(dc_entry_state_for(theirs, 1)->history, nullptr);
}

// One dc_update from the peer with one object record against the default
// state (base 255, every field unchanged) or against a base id.
TEST_F(dc_update_log, a_received_update_is_stored_and_acknowledged_only_from_the_controller)
{
    struct row {
        const char* what;
        uint8_t controller;
        uint8_t member_value;
        bool known_net_id;
        uint8_t base_id;
        bool stored;
        bool acknowledged;
        bool dirty;
    };
    const row rows[] = {
        {"default base from the controller", 1, 2, true, 255, true, true, false},
        {"a base this machine lacks", 1, 2, true, 7, false, false, true},
        {"from a member that does not control it", 0, 2, true, 255, false, true, false},
        {"another member value", 1, 3, true, 255, false, false, false},
        {"an unknown net id", 1, 2, false, 255, false, false, false},
    };
    uint16_t sequence = 40;
    for (const row& r : rows) {
        dc_master_object* const entry = dc_entry_find_or_alloc(0x1010, DC_TEST_BODY_TYPE_ID, r.controller, 0);
        ASSERT_NE(entry, nullptr);
        dc_update_reset_counters();
        peer->update_ack_count = 0;
        ++sequence;

        multi_packet out;
        ASSERT_TRUE(multi_packet_begin(&out, 11));
        const uint32_t time = multi_get_session_time();
        const uint8_t counts[2] = {0, 1};
        const uint16_t net_id = r.known_net_id ? 0x1010 : 0x1011;
        const uint8_t ids[2] = {0, r.base_id};
        bitstream_write_bytes(&out.stream, &r.member_value, 1);
        bitstream_write_bytes(&out.stream, &sequence, 2);
        bitstream_write_bytes(&out.stream, &time, 4);
        bitstream_write_bytes(&out.stream, counts, 2);
        bitstream_write_bytes(&out.stream, &net_id, 2);
        bitstream_write_bytes(&out.stream, ids, 2);
        const uint32_t all_unchanged = 0x3F;
        const uint32_t none_selected = 0;
        if (r.base_id == 255) {
            bitstream_write_bits(&out.stream, &all_unchanged, 6);
        }
        bitstream_write_bits(&out.stream, &none_selected, 6);
        multi_packet_finish(&out);
        const std::vector<uint8_t> raw_bytes(multi_packet_bytes(&out),
                                             multi_packet_bytes(&out) + multi_packet_size(&out));
        multi_packet_free(&out);
        multi_packet in;
        ASSERT_EQ(multi_packet_parse(&in, raw_bytes.data(), static_cast<uint32_t>(raw_bytes.size()), 0),
                  raw_bytes.size());
        multi_sender sender{&peer->address, peer};
        dc_apply_update(&in, &sender);

        const dc_object_state* const local = dc_entry_local_state(entry);
        const dc_baseline* const stored = dc_history_find(local, 0, 1);
        EXPECT_EQ(stored != nullptr, r.stored) << r.what;
        EXPECT_EQ(peer->update_ack_count == 1 && peer->update_acks[0] == sequence, r.acknowledged) << r.what;
        EXPECT_EQ(dc_update_get_counters().dirty_replies, r.dirty ? 1u : 0u) << r.what;
        if (stored != nullptr) {
            EXPECT_EQ(stored->valid_mask, static_cast<int32_t>(dc_get_type(DC_TEST_BODY_TYPE_ID)->block_mask))
                << "the unchanged fields are known from the default state";
            EXPECT_EQ(local->ack_id, DC_BASELINE_ID_NONE);
        }
        dc_entry_free(entry);
    }
}

TEST_F(dc_update_log, the_builder_sends_against_the_default_state_then_against_the_acknowledged_base)
{
    dc_test_body_state moved{};
    moved.orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    moved.position = {12.0f, 0.0f, -3.0f};
    moved.hit_points = 100;
    ASSERT_NE(dc_test_body_place(3, moved), nullptr);
    dc_master_object* const entry = dc_create_entry(3, DC_TEST_BODY_TYPE_ID);
    ASSERT_NE(entry, nullptr);
    dc_object_state* const state = dc_entry_state_for(entry, 1);
    ASSERT_NE(state, nullptr);
    state->presence_flags = 1;  // the peer has the object

    dc_update_reset_counters();
    dc_build_update(peer, 600);
    ASSERT_EQ(dc_update_get_counters().records_written, 1u);
    ASSERT_NE(state->history, nullptr);
    EXPECT_EQ(state->history->id, 0);
    EXPECT_EQ(state->history->base_id, DC_BASELINE_ID_NONE) << "nothing acknowledged yet";
    EXPECT_EQ(state->next_baseline_id, 1);
    const uint16_t first_sequence = static_cast<uint16_t>(peer->update_sequence - 1);

    // Not due again before the type's interval; once acknowledged and
    // moved, the next record names the acknowledged base.
    dc_build_update(peer, 600);
    EXPECT_EQ(dc_update_get_counters().updates_sent, 1u) << "within the update interval";
    multi_connection_ack_baselines(peer, first_sequence);
    EXPECT_EQ(state->ack_id, 0);
    state->last_update_time -= 1000;
    moved.position.x += 1.0f;
    dc_test_body_place(3, moved);
    dc_build_update(peer, 600);
    EXPECT_EQ(dc_update_get_counters().records_written, 2u);
    EXPECT_EQ(state->history->base_id, 0);

    // Unchanged since the acknowledged base: nothing to send at all.
    multi_connection_ack_baselines(peer, static_cast<uint16_t>(peer->update_sequence - 1));
    state->last_update_time -= 1000;
    const uint32_t sent = dc_update_get_counters().updates_sent;
    dc_build_update(peer, 600);
    EXPECT_EQ(dc_update_get_counters().updates_sent, sent);
    dc_test_body_clear_all();
}

}  // namespace
