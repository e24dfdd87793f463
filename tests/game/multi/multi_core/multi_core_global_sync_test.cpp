#include "game/multi/multi_core/multi_core_global_sync.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/jolib/util/hash/checksum.h"
#include "multi_session_support.h"

namespace {

using multi_test::bytes;

int g_calls = 0;
void count_call(void*)
{
    ++g_calls;
}

uint16_t id_of(const char* name)
{
    return static_cast<uint16_t>(checksum_str(name).value & 0xFFFFu);
}

// A "global" message with the body, as the member sends it.
bytes global(const bytes& body)
{
    bytes m = {MULTI_TYPE_GLOBAL, static_cast<uint8_t>(body.size() + 2), 0, 0, 0};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

// This machine hosts (index 0) with one member (index 1) that has started
// "synced_resource".
class global_sync_test : public multi_test::session_fixture {
protected:
    void SetUp() override
    {
        session_fixture::SetUp();
        session = host_session();
        remote = add_member(session, 1, 5001);
        start_global_sync_with(remote);
        multi_test::take_queued(remote);
        g_calls = 0;
    }
    void TearDown() override
    {
        global_sync_shutdown();
        session_fixture::TearDown();
    }

    void receive(const bytes& body)
    {
        multi_test::reader r(global(body));
        multi_sender sender{&remote->address, remote};
        global_sync_handle_message(&r.packet, &sender);
    }

    std::vector<bytes> sent_bodies()
    {
        std::vector<bytes> out;
        for (const bytes& m : multi_test::of_type(multi_test::take_queued(remote), MULTI_TYPE_GLOBAL)) {
            out.push_back(multi_test::body_of(m));
        }
        return out;
    }

    multi_session* session = nullptr;
    multi_connection* remote = nullptr;
};

// Whole bodies of the four kinds for a 4-byte block, written by hand: the
// kind opens a bit byte that the byte-delta's flag (1: one bit per byte)
// and per-byte bits fill, the changed bytes go whole to the byte cursor.
TEST_F(global_sync_test, wire_images_of_the_four_kinds)
{
    uint8_t block[4] = {0, 7, 0, 0};
    const uint16_t id = id_of("four");
    const uint8_t lo = static_cast<uint8_t>(id);
    const uint8_t hi = static_cast<uint8_t>(id >> 8);
    ASSERT_TRUE(multi_global_sync_register("four", block, sizeof block, true, nullptr));
    std::vector<bytes> sent = sent_bodies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (bytes{0x2A, lo, hi, 4, 7})) << "announce: kind 2, flag, byte 1 changed";

    block[2] = 9;
    global_sync_send_updates(remote);
    sent = sent_bodies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (bytes{0x49, 1, lo, hi, 9})) << "update: kind 1, count, byte 2 against the last sent";

    global_sync_send_all(remote);
    sent = sent_bodies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (bytes{0x68, 1, lo, hi, 4, 7, 9})) << "full: kind 0, count, bytes 1 and 2 against zeros";

    multi_global_sync_unregister("four", true);
    sent = sent_bodies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (bytes{0x03, lo, hi})) << "withdraw: kind 3";
}

TEST_F(global_sync_test, only_changed_bytes_travel_and_unchanged_blocks_send_nothing)
{
    uint8_t block[100] = {};
    const uint16_t id = id_of("progress");
    ASSERT_TRUE(multi_global_sync_register("progress", block, sizeof block, true, nullptr));
    // Announce: kind 2 in the bit byte, id, length, then the block against
    // zeros in the per-byte form (flag 1, 100 zero bits: 101 bits).
    std::vector<bytes> sent = sent_bodies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 1u + 2u + 1u + 12u);
    EXPECT_EQ(sent[0][0] & 0x07, GLOBAL_SYNC_ANNOUNCE);
    EXPECT_EQ(sent[0][1] | sent[0][2] << 8, id);
    EXPECT_EQ(sent[0][3], 100);

    global_sync_send_updates(remote);
    EXPECT_TRUE(sent_bodies().empty());
    EXPECT_EQ(global_sync_get_counters().updates_unchanged, 1u);

    block[42] = 0x5A;
    global_sync_send_updates(remote);
    sent = sent_bodies();
    ASSERT_EQ(sent.size(), 1u);
    // 3 kind bits + count byte + 2-byte id + 1 flag bit + 100 bits + 8 bits.
    EXPECT_EQ(sent[0].size() * 8, 3u + 8u + 16u + 1u + 100u + 8u);
    EXPECT_EQ(sent[0][0] & 0x07, GLOBAL_SYNC_UPDATE);

    // Withdrawal: kind 3 and the id.
    multi_global_sync_unregister("progress", true);
    sent = sent_bodies();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (bytes{GLOBAL_SYNC_WITHDRAW, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)}));
    EXPECT_EQ(global_sync_find(id), nullptr);
}

TEST_F(global_sync_test, received_blocks_follow_their_owner_only)
{
    uint8_t mine[4] = {9, 9, 9, 9};
    ASSERT_TRUE(multi_global_sync_register("mine", mine, sizeof mine, true, nullptr));
    uint8_t theirs[4] = {};
    ASSERT_TRUE(multi_global_sync_register("theirs", theirs, sizeof theirs, false, &count_call));
    const uint16_t mine_id = id_of("mine");
    const uint16_t theirs_id = id_of("theirs");
    const auto lo = [](uint16_t v) { return static_cast<uint8_t>(v); };
    const auto hi = [](uint16_t v) { return static_cast<uint8_t>(v >> 8); };

    // Kind bits 2 (announce), then flag 0 (whole form) in the same bit byte.
    receive({0x02, lo(theirs_id), hi(theirs_id), 4, 1, 2, 3, 4});
    EXPECT_EQ(std::vector<uint8_t>(theirs, theirs + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(global_sync_find(theirs_id)->owner, 1);

    struct row {
        const char* name;
        bytes body;
    };
    const row refused[] = {
        {"an announce of a block owned here", {0x02, lo(mine_id), hi(mine_id), 4, 7, 7, 7, 7}},
        {"an update of a block owned here", {0x01, 1, lo(mine_id), hi(mine_id), 0xFF, 0xFF, 0xFF, 0xFF}},
        {"kind 5", {0x05, lo(theirs_id), hi(theirs_id), 4, 7, 7, 7, 7}},
        {"an update cut short", {0x01, 1, lo(theirs_id)}},
    };
    for (const row& r : refused) {
        SCOPED_TRACE(r.name);
        receive(r.body);
        EXPECT_EQ(std::vector<uint8_t>(mine, mine + 4), (std::vector<uint8_t>{9, 9, 9, 9}));
        EXPECT_EQ(std::vector<uint8_t>(theirs, theirs + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
        EXPECT_EQ(g_calls, 1);
    }

    // A longer entry than the block here: decoded whole, 4 bytes kept.
    receive({0x02, lo(theirs_id), hi(theirs_id), 6, 5, 6, 7, 8, 0xEE, 0xEE});
    EXPECT_EQ(std::vector<uint8_t>(theirs, theirs + 4), (std::vector<uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(global_sync_find(theirs_id)->length, 4u);

    // A withdrawal keeps the receiver's contents and registration.
    receive({0x03, lo(theirs_id), hi(theirs_id)});
    ASSERT_NE(global_sync_find(theirs_id), nullptr);
    EXPECT_EQ(global_sync_find(theirs_id)->owner, GLOBAL_SYNC_NO_OWNER);
    EXPECT_EQ(theirs[0], 5);

    // Owning a name that exists here as a received block (no copies per
    // connection) fails instead of writing past the record.
    const uint16_t received_id = id_of("received");
    receive({0x02, lo(received_id), hi(received_id), 4, 1, 1, 1, 1});
    uint8_t other[4] = {};
    EXPECT_FALSE(multi_global_sync_register("received", other, sizeof other, true, nullptr));
}

}  // namespace
