#include "game/multi/multi_core/bitstream.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(bitstream, worked_example_packs_odd_bits_into_a_separate_byte)
{
    uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    bitstream s;
    bitstream_init(&s, buffer, sizeof(buffer), 0);
    const uint8_t five = 5;
    const uint16_t word = 0x1234;
    const uint8_t three = 3;
    bitstream_write_bits(&s, &five, 3);
    bitstream_write_bits(&s, &word, 16);
    bitstream_write_bits(&s, &three, 2);
    EXPECT_EQ(s.length, 21u);
    EXPECT_EQ(s.write_byte_count, 3u);
    const uint8_t golden[] = {0x1D, 0x34, 0x12};
    EXPECT_EQ(std::memcmp(buffer, golden, 3), 0);

    bitstream r;
    bitstream_init(&r, buffer, sizeof(buffer), 3);
    r.length = 21;
    uint8_t a = 0;
    uint16_t b = 0;
    uint8_t c = 0;
    EXPECT_TRUE(bitstream_read_bits(&r, &a, 3));
    EXPECT_FALSE(bitstream_read_bits(&r, &b, 16));
    EXPECT_TRUE(bitstream_read_bits(&r, &c, 2));
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 0x1234);
    EXPECT_EQ(c, 3);
    EXPECT_EQ(bitstream_remaining_bits(&r), 0u);
}

TEST(bitstream, bit_byte_placement)
{
    uint8_t buffer[8] = {};
    bitstream s;
    bitstream_init(&s, buffer, sizeof(buffer), 0);
    // Whole bytes only: no bit byte, length 8 x bytes.
    const uint16_t word = 0xBEEF;
    bitstream_write_bits(&s, &word, 16);
    EXPECT_EQ(s.length, 16u);
    EXPECT_EQ(s.write_bit_offset, 0);

    // Bits between byte writes land in the bit byte of the first of them.
    bitstream_init(&s, buffer, sizeof(buffer), 0);
    const uint8_t x = 0xAA;
    bitstream_write_bool(&s, 1);
    bitstream_write_bytes(&s, &x, 1);
    bitstream_write_bool(&s, 1);
    bitstream_write_bytes(&s, &x, 1);
    bitstream_write_bool(&s, 0);
    bitstream_write_bool(&s, 1);
    const uint8_t golden[] = {0x0B, 0xAA, 0xAA};
    EXPECT_EQ(s.write_byte_count, 3u);
    EXPECT_EQ(std::memcmp(buffer, golden, 3), 0);

    // Nine single bits take two bit bytes; the ninth opens at the cursor.
    std::memset(buffer, 0, sizeof(buffer));
    bitstream_init(&s, buffer, sizeof(buffer), 0);
    for (int i = 0; i < 8; ++i) {
        bitstream_write_bool(&s, 1);
    }
    bitstream_write_bytes(&s, &x, 1);
    bitstream_write_bool(&s, 1);
    const uint8_t golden9[] = {0xFF, 0xAA, 0x01};
    EXPECT_EQ(s.length, 8u * 2 + 1);
    EXPECT_EQ(std::memcmp(buffer, golden9, 3), 0);
}

TEST(bitstream, reads_past_the_end_read_nothing)
{
    uint8_t buffer[2] = {0xFF, 0xFF};
    bitstream r;
    bitstream_init(&r, buffer, 2, 2);
    uint8_t dst[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_FALSE(bitstream_read_bits(&r, dst, 17));
    EXPECT_EQ(dst[0], 0x11);
    EXPECT_EQ(dst[2], 0x33);
    EXPECT_FALSE(bitstream_read_bytes(&r, dst, 3));
    EXPECT_EQ(r.read_byte_cursor, 0u);
    bitstream_skip_bytes(&r, 3);
    EXPECT_EQ(r.read_byte_cursor, 0u);
    EXPECT_TRUE(bitstream_read_bytes(&r, dst, 2));
    const bitstream before = r;
    EXPECT_FALSE(bitstream_read_bool(&r));
    EXPECT_EQ(r.read_byte_cursor, before.read_byte_cursor);
    EXPECT_EQ(r.read_bit_offset, before.read_bit_offset);
}

TEST(bitstream, writes_that_do_not_fit_are_dropped_whole)
{
    uint8_t buffer[2] = {};
    bitstream s;
    bitstream_init(&s, buffer, 2, 0);
    const uint32_t value = 0xFFFFFFFF;
    bitstream_write_bits(&s, &value, 17);
    EXPECT_EQ(s.length, 0u);
    EXPECT_EQ(s.write_byte_count, 0u);
    EXPECT_NE(bitstream_write_bytes(&s, &value, 2), nullptr);
    EXPECT_EQ(bitstream_write_bytes(&s, &value, 1), nullptr);
    bitstream_write_bool(&s, 1);
    EXPECT_EQ(s.length, 16u);

    bitstream empty;
    bitstream_init(&empty, nullptr, 64, 0);
    EXPECT_EQ(empty.capacity, 0u);
    EXPECT_EQ(bitstream_write_bytes(&empty, &value, 1), nullptr);
    bitstream_write_bool(&empty, 1);
    EXPECT_EQ(empty.length, 0u);
}

TEST(bitstream, sign_extension)
{
    struct row {
        uint32_t raw;
        uint32_t bits;
        int32_t expected;
    };
    const row rows[] = {
        {14, 4, -2},           {6, 4, 6},          {0xFFu, 8, -1},        {0x7Fu, 8, 127},
        {0x8000u, 16, -32768}, {0x1FFFFu, 17, -1}, {0xFFFFFFFEu, 32, -2}, {0x80000000u, 32, INT32_MIN},
    };
    for (const row& r : rows) {
        uint8_t buffer[4] = {};
        bitstream s;
        bitstream_init(&s, buffer, 4, 0);
        bitstream_write_bits(&s, &r.raw, r.bits);
        bitstream_init(&s, buffer, 4, 4);
        s.length = r.bits;
        EXPECT_EQ(bitstream_read_bits_ones_extended(&s, r.bits), r.expected) << r.raw << " in " << r.bits;
    }
    uint8_t buffer[1] = {};
    bitstream s;
    bitstream_init(&s, buffer, 1, 0);
    EXPECT_EQ(bitstream_read_bits_ones_extended(&s, 4), 0);
}

}  // namespace
