// Wire images of the replication messages, written by hand from their
// layouts: whole bytes at the byte cursor, odd bits (least significant
// first) in a bit byte claimed at the cursor when the first odd bit comes,
// which later odd bits fill before a new one is claimed.
#include <gtest/gtest.h>

#include <cstring>

#include "../multi_wire_support.h"
#include "dc_session_support.h"
#include "game/multi/multi_core/delta_compression/dc_announce.h"
#include "game/multi/multi_core/delta_compression/dc_objects.h"
#include "game/multi/multi_core/delta_compression/dc_ownership.h"
#include "game/multi/multi_core/delta_compression/dc_update.h"
#include "game/multi/multi_core/synced_system.h"

namespace {

using multi_test::bytes;
constexpr uint8_t WIRE_GOLDEN_TYPE = DC_TEST_BODY_TYPE_ID;

using dc_test::hi;
using dc_test::lo;

bytes le32(uint32_t v)
{
    return {lo(v), hi(v), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
}

bytes cat(std::initializer_list<bytes> parts)
{
    bytes out;
    for (const bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

class dc_wire : public dc_test::dc_peer_fixture {
protected:
    // A body bound to a new entry controlled here that the peer has.
    dc_master_object* shared_body(uint64_t handle, uint32_t hit_points)
    {
        place(handle, hit_points);
        dc_master_object* const entry = dc_create_entry(handle, WIRE_GOLDEN_TYPE);
        EXPECT_NE(entry, nullptr);
        if (entry != nullptr) {
            dc_entry_state_for(entry, 1)->presence_flags = 1;
        }
        peer->objects_awaiting_count = 0;
        multi_test::take_queued(peer);
        return entry;
    }
};

TEST_F(dc_wire, announcements)
{
    place(5, 1);
    dc_master_object* const entry = dc_create_entry(5, WIRE_GOLDEN_TYPE);
    ASSERT_NE(entry, nullptr);
    entry->epoch = 3;
    const uint16_t id = entry->net_id;
    EXPECT_EQ(peer->objects_awaiting_count, 1u) << "queued for the next datagram";

    // dc_create: time, header (present in its own bit byte), then the test
    // body's handle and raw pose.
    const uint32_t now = multi_get_session_time();
    dc_flush_creates(peer);
    std::vector<bytes> creates = sent_of(DC_MSG_CREATE);
    ASSERT_EQ(creates.size(), 1u);
    bytes pose(52, 0);
    const float w = 1.0f;
    std::memcpy(pose.data() + 12 + 12, &w, 4);  // orientation (0, 0, 0, 1)
    const bytes create =
        cat({le32(now), {lo(id), hi(id), WIRE_GOLDEN_TYPE, 0x01, 0x00, 0x03}, {5, 0, 0, 0, 0, 0, 0, 0}, pose});
    EXPECT_EQ(multi_test::body_of(creates[0]), create);

    // dc_rupdate: the receiver's value, a count, headers.
    entry->header_pending = 0x02;
    dc_send_rupdate(peer);
    std::vector<bytes> rupdates = sent_of(DC_MSG_RUPDATE);
    ASSERT_EQ(rupdates.size(), 1u);
    EXPECT_EQ(multi_test::body_of(rupdates[0]), (bytes{2, 1, lo(id), hi(id), WIRE_GOLDEN_TYPE, 0x01, 0x00, 0x03}));
    EXPECT_EQ(entry->header_pending, 0x00);
    EXPECT_EQ(entry->header_sent, 0x02);

    // dc_detach: the destroy flag opens the bit byte, the present bit joins it.
    dc_entry_detach_object(entry, true);
    std::vector<bytes> detaches = sent_of(DC_MSG_DETACH);
    ASSERT_EQ(detaches.size(), 1u);
    EXPECT_EQ(multi_test::body_of(detaches[0]), (bytes{0x01, lo(id), hi(id), WIRE_GOLDEN_TYPE, 0x00, 0x03}));
}

TEST_F(dc_wire, hello_request_and_reply)
{
    // An entry the peer allocated (index 1) and this machine controls.
    place(6, 1);
    dc_master_object* const entry = dc_create_entry_with_id(6, WIRE_GOLDEN_TYPE, 0x1002);
    ASSERT_NE(entry, nullptr);
    entry->epoch = 9;
    multi_test::take_queued(peer);

    multi_packet request;
    ASSERT_TRUE(multi_packet_begin(&request, DC_MSG_HELLO));
    const uint8_t zero = 0;
    const uint8_t generation = 0x21;
    bitstream_write_bits(&request.stream, &zero, 1);
    bitstream_write_bytes(&request.stream, &generation, 1);
    const bytes request_bytes = multi_test::message_bytes(&request);
    EXPECT_EQ(multi_test::body_of(request_bytes), (bytes{0x00, 0x21}));

    deliver(DC_MSG_HELLO, {0x00, 0x21}, dc_hello_handler);
    std::vector<bytes> replies = sent_of(DC_MSG_HELLO);
    ASSERT_EQ(replies.size(), 1u);
    // Reply bit and the header's present bit share the first bit byte.
    EXPECT_EQ(multi_test::body_of(replies[0]), (bytes{0x03, 0x21, 1, 0x02, 0x10, WIRE_GOLDEN_TYPE, 0x00, 9}));
    EXPECT_EQ(entry->header_sent & 0x02, 0x02);
    EXPECT_EQ(entry->header_pending & 0x02, 0x00);
}

TEST_F(dc_wire, control_messages)
{
    dc_master_object* const entry = shared_body(7, 7);
    ASSERT_NE(entry, nullptr);
    const uint16_t id = entry->net_id;

    // Give with state: sub-type 1, state follows and changed in the first
    // bit byte, then the selected mask spills into a second one (hit points,
    // field 5) ahead of the four raw bytes.
    ASSERT_TRUE(dc_give_control(entry, peer));
    std::vector<bytes> gives = sent_of(DC_MSG_OWN);
    ASSERT_EQ(gives.size(), 1u);
    EXPECT_EQ(multi_test::body_of(gives[0]),
              (bytes{0x19, lo(id), hi(id), WIRE_GOLDEN_TYPE, 1, 0xFF, 0x04, 7, 0, 0, 0}));
    EXPECT_EQ(entry->controller_index, 1) << "the giver lets go at once";
    EXPECT_EQ(entry->epoch, 1);

    // A give from a machine that does not control the object: no state.
    ASSERT_TRUE(dc_give_control(entry, peer));
    gives = sent_of(DC_MSG_OWN);
    ASSERT_EQ(gives.size(), 1u);
    EXPECT_EQ(multi_test::body_of(gives[0]), (bytes{0x01, lo(id), hi(id), WIRE_GOLDEN_TYPE, 2}));

    // Request (no request data by default), refuse, announce.
    dc_request_control(entry, nullptr, 0);
    dc_refuse_control(entry, peer);
    dc_take_control(entry, 5, nullptr);
    const std::vector<bytes> rest = sent_of(DC_MSG_OWN);
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(multi_test::body_of(rest[0]), (bytes{0x00, lo(id), hi(id)}));
    EXPECT_EQ(multi_test::body_of(rest[1]), (bytes{0x02, lo(id), hi(id)}));
    EXPECT_EQ(multi_test::body_of(rest[2]), (bytes{0x03, lo(id), hi(id), 5}));
}

TEST_F(dc_wire, updates_against_the_default_state_and_an_acknowledged_base_and_dirty)
{
    dc_master_object* const entry = shared_body(8, 7);
    ASSERT_NE(entry, nullptr);
    const uint16_t id = entry->net_id;

    // No acknowledged base: base 255 and the unchanged mask (fields 0-4),
    // then the selected mask (field 5) across two bit bytes.
    uint32_t now = multi_get_session_time();
    dc_build_update(peer, 500);
    std::vector<bytes> updates = sent_of(11);
    ASSERT_EQ(updates.size(), 1u);
    const bytes first = cat({{2, 0, 0}, le32(now), {0, 1}, {lo(id), hi(id), 0, 0xFF, 0x1F, 0x08, 7, 0, 0, 0}});
    EXPECT_EQ(multi_test::body_of(updates[0]), first);

    // Acknowledged: the delta names base 0 and carries no unchanged mask.
    multi_connection_ack_baselines(peer, 0);
    EXPECT_EQ(dc_entry_state_for(entry, 1)->ack_id, 0);
    dc_test_body_find(8)->state.hit_points = 9;
    session->game_clock.value += 200;  // the session clock, as its pass moves it
    now = multi_get_session_time();
    dc_build_update(peer, 500);
    updates = sent_of(11);
    ASSERT_EQ(updates.size(), 1u);
    const bytes second = cat({{2, 1, 0}, le32(now), {0, 1}, {lo(id), hi(id), 1, 0, 0x20, 9, 0, 0, 0}});
    EXPECT_EQ(multi_test::body_of(updates[0]), second);

    // The peer names a base this machine never had: dc_dirty lists the id.
    entry->controller_index = 1;
    deliver(11, cat({{2, 4, 0}, le32(now + 10), {0, 1}, {lo(id), hi(id), 3, 2, 0x00}}), dc_apply_update);
    const std::vector<bytes> dirty = sent_of(12);
    ASSERT_EQ(dirty.size(), 1u);
    EXPECT_EQ(multi_test::body_of(dirty[0]), (bytes{1, lo(id), hi(id)}));
}

}  // namespace
