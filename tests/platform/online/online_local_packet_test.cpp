#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/online/online_sdk_local.h"

namespace {

using packet_bytes = std::vector<uint8_t>;

packet_bytes concat(std::initializer_list<packet_bytes> parts)
{
    packet_bytes out;
    for (const packet_bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

packet_bytes text(const std::string& s)
{
    return packet_bytes(s.begin(), s.end());
}

// Written by hand from the layout: "LP2P", version 1, kind, u8 + sender,
// u8 + socket name, channel, u16 little-endian + payload.
const packet_bytes GOLDEN_DATA =
    concat({text("LP2P"), {1, 0, 3}, text("abc"), {4}, text("CHAT"), {0, 2, 0}, {0xAA, 0xBB}});
const packet_bytes GOLDEN_CLOSE = concat({text("LP2P"), {1, 1, 2}, text("id"), {4}, text("CHAT"), {7, 0, 0}});

online_local_packet make(online_local_packet_kind kind, const char* sender, const char* socket, uint8_t channel,
                         const uint8_t* payload, uint32_t size)
{
    online_local_packet p;
    p.kind = kind;
    std::strncpy(p.sender, sender, sizeof(p.sender) - 1);
    std::strncpy(p.socket_name, socket, sizeof(p.socket_name) - 1);
    p.channel = channel;
    p.payload = payload;
    p.payload_size = size;
    return p;
}

TEST(online_local_packet, writer_matches_the_golden_images_and_reads_back)
{
    const uint8_t payload[] = {0xAA, 0xBB};
    uint8_t buffer[ONLINE_LOCAL_PACKET_MAX];
    struct row {
        online_local_packet packet;
        const packet_bytes* golden;
    };
    const row rows[] = {
        {make(ONLINE_LOCAL_DATA, "abc", "CHAT", 0, payload, 2), &GOLDEN_DATA},
        {make(ONLINE_LOCAL_CLOSE, "id", "CHAT", 7, nullptr, 0), &GOLDEN_CLOSE},
    };
    for (const row& r : rows) {
        const uint32_t size = online_local_packet_write(r.packet, buffer, sizeof(buffer));
        ASSERT_EQ(packet_bytes(buffer, buffer + size), *r.golden);
        online_local_packet back;
        ASSERT_TRUE(online_local_packet_read(buffer, size, &back));
        EXPECT_EQ(back.kind, r.packet.kind);
        EXPECT_STREQ(back.sender, r.packet.sender);
        EXPECT_STREQ(back.socket_name, r.packet.socket_name);
        EXPECT_EQ(back.channel, r.packet.channel);
        ASSERT_EQ(back.payload_size, r.packet.payload_size);
        EXPECT_EQ(
            std::memcmp(back.payload, r.packet.payload != nullptr ? r.packet.payload : payload, back.payload_size), 0);
    }
}

TEST(online_local_packet, largest_packet_fits_and_larger_ones_are_refused)
{
    const std::string id(ONLINE_LOCAL_ID_MAX, 'f');
    const std::string socket(ONLINE_LOCAL_SOCKET_NAME_MAX, 's');
    std::vector<uint8_t> payload(ONLINE_LOCAL_PAYLOAD_MAX + 1, 0x5A);
    std::vector<uint8_t> buffer(ONLINE_LOCAL_PACKET_MAX + 8);
    online_local_packet p =
        make(ONLINE_LOCAL_DATA, id.c_str(), socket.c_str(), 0, payload.data(), ONLINE_LOCAL_PAYLOAD_MAX);
    EXPECT_EQ(online_local_packet_write(p, buffer.data(), ONLINE_LOCAL_PACKET_MAX), ONLINE_LOCAL_PACKET_MAX);
    EXPECT_EQ(online_local_packet_write(p, buffer.data(), ONLINE_LOCAL_PACKET_MAX - 1), 0u);
    p.payload_size = ONLINE_LOCAL_PAYLOAD_MAX + 1;
    EXPECT_EQ(online_local_packet_write(p, buffer.data(), static_cast<uint32_t>(buffer.size())), 0u);
    online_local_packet empty = make(ONLINE_LOCAL_DATA, "", "CHAT", 0, nullptr, 0);
    EXPECT_EQ(online_local_packet_write(empty, buffer.data(), static_cast<uint32_t>(buffer.size())), 0u);
}

TEST(online_local_packet, hostile_packets_are_dropped)
{
    auto with = [](size_t at, uint8_t value) {
        packet_bytes b = GOLDEN_DATA;
        b[at] = value;
        return b;
    };
    packet_bytes trailing = GOLDEN_DATA;
    trailing.push_back(0);
    // Payload length 1,027 with that many bytes present.
    packet_bytes oversize = concat({text("LP2P"), {1, 0, 1}, text("a"), {1}, text("s"), {0, 0x03, 0x04}});
    oversize.resize(oversize.size() + 1027, 0);
    packet_bytes zero_in_id = GOLDEN_DATA;
    zero_in_id[8] = 0;
    struct row {
        const char* name;
        packet_bytes packet;
    };
    const row rows[] = {
        {"empty", {}},
        {"short", packet_bytes(GOLDEN_DATA.begin(), GOLDEN_DATA.begin() + 5)},
        {"wrong magic", with(0, 'X')},
        {"wrong version", with(4, 2)},
        {"unknown kind", with(5, 2)},
        {"sender past the end", with(6, 200)},
        {"empty sender", with(6, 0)},
        {"zero byte in the sender", zero_in_id},
        {"socket name past its bound", with(10, 33)},
        {"payload past the end", with(16, 3)},
        {"payload shorter than the rest", with(16, 1)},
        {"trailing bytes", trailing},
        {"payload above 1,026 bytes", oversize},
        {"no payload length", packet_bytes(GOLDEN_DATA.begin(), GOLDEN_DATA.begin() + 16)},
    };
    for (const row& r : rows) {
        online_local_packet out;
        EXPECT_FALSE(online_local_packet_read(r.packet.data(), r.packet.size(), &out)) << r.name;
    }
}

}  // namespace
