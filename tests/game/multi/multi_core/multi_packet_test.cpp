#include "game/multi/multi_core/multi_packet.h"

#include <gtest/gtest.h>

#include <cstring>

#include "multi_test_support.h"

namespace {

using multi_test::core_fixture;

class multi_packet_test : public core_fixture {};

TEST_F(multi_packet_test, header_golden_bytes)
{
    // Type 102 has order stream 3: type, length (LE, counts the sequence),
    // sequence (LE), body.
    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, multi_test::TYPE_ORDERED));
    EXPECT_EQ(p.stream.capacity, MULTI_CAPACITY_ORDERED);
    EXPECT_EQ(p.stream.write_byte_count, 5u);
    const uint32_t value = 0xA1B2C3D4;
    bitstream_write_bytes(&p.stream, &value, 4);
    multi_packet_set_stream_seq(&p, 0x0102);
    multi_packet_finish(&p);
    const uint8_t golden[] = {0x66, 0x06, 0x00, 0x02, 0x01, 0xD4, 0xC3, 0xB2, 0xA1};
    ASSERT_EQ(multi_packet_size(&p), sizeof(golden));
    EXPECT_EQ(std::memcmp(multi_packet_bytes(&p), golden, sizeof(golden)), 0);
    EXPECT_EQ(multi_packet_length(&p), 6u);

    multi_packet r;
    EXPECT_EQ(multi_packet_parse(&r, golden, sizeof(golden), 0), sizeof(golden));
    EXPECT_EQ(multi_packet_stream_seq(&r), 0x0102);
    uint32_t back = 0;
    EXPECT_TRUE(bitstream_read_bytes(&r.stream, &back, 4));
    EXPECT_EQ(back, value);
    EXPECT_FALSE(bitstream_read_bytes(&r.stream, &back, 1));
}

TEST_F(multi_packet_test, capacity_by_class)
{
    struct row {
        uint8_t type;
        uint32_t asked;
        uint32_t capacity;
    };
    const row rows[] = {
        {multi_test::TYPE_UNRELIABLE, 0, 1023}, {multi_test::TYPE_RELIABLE, 0, 511},
        {multi_test::TYPE_ORDERED, 0, 384},     {multi_test::TYPE_RELIABLE, 100, 100},
        {multi_test::TYPE_RELIABLE, 900, 511},
    };
    for (const row& r : rows) {
        multi_packet p;
        ASSERT_TRUE(multi_packet_begin(&p, r.type, r.asked));
        EXPECT_EQ(p.stream.capacity, r.capacity);
    }
}

TEST_F(multi_packet_test, registration_rules)
{
    const auto handler = [](multi_packet*, multi_sender*) {};
    EXPECT_FALSE(multi_packet_register(multi_test::TYPE_RELIABLE, "again", nullptr, handler, 2, 1, MULTI_NO_STREAM));
    EXPECT_FALSE(multi_packet_register(110, "stream_unreliable", nullptr, handler, 2, 0, 0));
    EXPECT_FALSE(multi_packet_register(111, "stream_too_high", nullptr, handler, 2, 1, 64));
    EXPECT_FALSE(multi_packet_register(112, "no_handler", nullptr, nullptr, 2, 0, MULTI_NO_STREAM));
    EXPECT_EQ(multi_packet_type_get(110), nullptr);
    EXPECT_EQ(multi_packet_type_get(255), nullptr);

    multi_packet p;
    EXPECT_FALSE(multi_packet_begin(&p, 120));
    EXPECT_EQ(p.type, nullptr);
    EXPECT_EQ(multi_packet_type_id(&p), 0);

    // The core table: flags, directions and streams as the protocol has them.
    const multi_packet_type* const global = multi_packet_type_get(32);
    ASSERT_NE(global, nullptr);
    EXPECT_STREQ(global->name, "global");
    EXPECT_EQ(global->flags, 7);
    EXPECT_EQ(global->order_stream, 0);
    EXPECT_EQ(multi_packet_type_get(17)->direction, MULTI_DIR_HOST_TO_CLIENT);
    EXPECT_EQ(multi_packet_type_get(8)->direction, MULTI_DIR_CLIENT_TO_HOST);
    for (uint32_t id = 0; id <= 32; ++id) {
        EXPECT_NE(multi_packet_type_get(id), nullptr) << id;
    }
    EXPECT_EQ(multi_packet_type_get(33), nullptr);
}

TEST_F(multi_packet_test, parse_rejects_what_is_not_a_whole_message)
{
    struct row {
        std::vector<uint8_t> bytes;
        uint32_t size;
    };
    const row rows[] = {
        {{100, 0}, 0},           // two bytes left
        {{120, 0, 0}, 0},        // unregistered type
        {{100, 5, 0, 1, 2}, 0},  // length runs past the end
        {{100, 0, 0}, 3},        // empty body
        {{102, 0, 0, 0, 0}, 0},  // length does not cover the sequence
        {{102, 2, 0, 7, 0}, 5},  // sequence only
        {{255, 0, 0}, 0},        // 255 is never a type
    };
    for (const row& r : rows) {
        multi_packet p;
        EXPECT_EQ(multi_packet_parse(&p, r.bytes.data(), static_cast<uint32_t>(r.bytes.size()), 0), r.size)
            << int(r.bytes[0]) << "/" << r.bytes.size();
    }
}

TEST_F(multi_packet_test, strings_stay_inside_the_message)
{
    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, multi_test::TYPE_UNRELIABLE));
    multi_write_string(&p, "twenty characters!!!");
    multi_write_string(&p, "ok");
    multi_write_wstring(&p, u"wide");
    multi_packet_finish(&p);

    multi_packet r;
    ASSERT_NE(multi_packet_parse(&r, multi_packet_bytes(&p), multi_packet_size(&p), 0), 0u);
    char small[16];
    EXPECT_EQ(multi_read_string(&r, small, sizeof(small)), 20u);
    EXPECT_STREQ(small, "");
    EXPECT_EQ(r.stream.read_byte_cursor, 3u + 21u);
    char ok[8];
    multi_read_string(&r, ok, sizeof(ok));
    EXPECT_STREQ(ok, "ok");
    char16_t wide[8];
    EXPECT_EQ(multi_read_wstring(&r, wide, 8), 4u);
    EXPECT_EQ(std::u16string(wide), u"wide");

    // No terminator before the end of the message: the empty text, the
    // cursor at the end, nothing read beyond the message (the byte after it
    // is a zero that must not be taken as the terminator).
    const uint8_t raw_bytes[] = {100, 3, 0, 'a', 'b', 'c', 0, 0};
    ASSERT_EQ(multi_packet_parse(&r, raw_bytes, sizeof(raw_bytes), 0), 6u);
    char out[8] = "zzz";
    EXPECT_EQ(multi_read_string(&r, out, sizeof(out)), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(bitstream_remaining_bits(&r.stream), 0u);
    const uint8_t wbytes[] = {100, 3, 0, 'a', 0, 'b', 0, 0};
    ASSERT_EQ(multi_packet_parse(&r, wbytes, sizeof(wbytes), 0), 6u);
    char16_t wout[8];
    EXPECT_EQ(multi_read_wstring(&r, wout, 8), 0u);
    EXPECT_EQ(wout[0], 0);
    EXPECT_EQ(bitstream_remaining_bits(&r.stream), 0u);
}

TEST_F(multi_packet_test, string_that_does_not_fit_writes_nothing)
{
    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, multi_test::TYPE_UNRELIABLE, 8));
    multi_write_string(&p, "abcdef");
    EXPECT_EQ(p.stream.write_byte_count, 3u);
    multi_write_string(&p, "abcd");
    EXPECT_EQ(p.stream.write_byte_count, 8u);
}

TEST_F(multi_packet_test, rewind_keeps_the_header)
{
    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, multi_test::TYPE_ORDERED));
    multi_packet_set_stream_seq(&p, 9);
    const uint32_t a = 1;
    bitstream_write_bytes(&p.stream, &a, 4);
    multi_packet_rewind(&p);
    const uint16_t b = 2;
    bitstream_write_bytes(&p.stream, &b, 2);
    multi_packet_finish(&p);
    EXPECT_EQ(multi_packet_length(&p), 4u);
    EXPECT_EQ(multi_packet_stream_seq(&p), 9);
}

TEST_F(multi_packet_test, object_references_travel_as_net_ids)
{
    // No object is replicated yet, so every handle writes the invalid net
    // id; what matters is the wire width (2 bytes, never the 8-byte handle)
    // and that readers take exactly 2 bytes and preset their result.
    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, multi_test::TYPE_UNRELIABLE));
    multi_write_handle(&p, OBJECT_HANDLE_NONE);
    multi_write_handle(&p, 0x0000123400000042ull);
    const uint16_t some_net_id = 0x1005;
    bitstream_write_bytes(&p.stream, &some_net_id, 2);
    bitstream_write_bytes(&p.stream, &some_net_id, 2);
    multi_packet_finish(&p);
    const uint8_t golden[] = {multi_test::TYPE_UNRELIABLE, 8, 0, 0, 0, 0, 0, 0x05, 0x10, 0x05, 0x10};
    ASSERT_EQ(multi_packet_size(&p), sizeof(golden));
    EXPECT_EQ(std::memcmp(multi_packet_bytes(&p), golden, sizeof(golden)), 0);

    multi_packet r;
    ASSERT_EQ(multi_packet_parse(&r, golden, sizeof(golden), 0), sizeof(golden));
    object_handle slot = 99;
    EXPECT_EQ(multi_read_object_ref(&r, &slot), &slot);
    EXPECT_EQ(slot, OBJECT_HANDLE_NONE);
    slot = 99;
    EXPECT_EQ(multi_read_object(&r, &slot), OBJECT_HANDLE_NONE);
    EXPECT_EQ(bitstream_read_human(&r.stream), nullptr);
    EXPECT_EQ(bitstream_read_vehicle(&r.stream), nullptr);
    EXPECT_EQ(bitstream_remaining_bits(&r.stream), 0u);
    // At the end of the message: nothing read, the slot still preset.
    slot = 99;
    EXPECT_EQ(multi_read_object(&r, &slot), OBJECT_HANDLE_NONE);
    EXPECT_EQ(bitstream_read_human(&r.stream), nullptr);
}

}  // namespace
