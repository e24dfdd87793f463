#include "game/multi/multi_core/multi_codecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "game/multi/multi_core/multi_packet.h"
#include "multi_test_support.h"

namespace {

TEST(multi_codecs, half_float_encoding)
{
    struct row {
        float value;
        uint16_t bits;
    };
    const row rows[] = {
        {1.0f, 0x3800},
        {-0.5f, 0xB000},
        {200.0f, 0x7480},
        {256.0f, 0},
        {0.0f, 0},
        {0.0078125f, 0x0000},
        {-0.0078125f, 0x8000},
        {0.005f, 0},
        {std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(multi_half_encode(r.value), r.bits) << r.value;
    }
    EXPECT_EQ(multi_half_decode(0), 0.0078125f);
    EXPECT_EQ(multi_half_decode(0x3800), 1.0f);
    EXPECT_EQ(multi_half_decode(0x7480), 200.0f);
    // Every wire value decodes to a finite number.
    for (uint32_t bits = 0; bits <= 0xFFFF; ++bits) {
        ASSERT_TRUE(std::isfinite(multi_half_decode(static_cast<uint16_t>(bits))));
    }
}

class multi_codecs_packet : public multi_test::core_fixture {};

TEST_F(multi_codecs_packet, vectors_round_trip_and_short_messages_read_defaults)
{
    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, multi_test::TYPE_UNRELIABLE));
    multi_write_half_vector3(&p, vector3{1.0f, -2.5f, 100.0f});
    multi_write_half_vector3(&p, vector4{3.0f, 4.0f, 5.0f, 9.0f});
    multi_packet_finish(&p);
    EXPECT_EQ(multi_packet_length(&p), 12u);
    multi_packet r;
    ASSERT_NE(multi_packet_parse(&r, multi_packet_bytes(&p), multi_packet_size(&p), 0), 0u);
    vector3 a;
    vector4 b;
    multi_read_half_vector3(&r, &a);
    multi_read_half_vector4(&r, &b);
    EXPECT_EQ(a.x, 1.0f);
    EXPECT_EQ(a.y, -2.5f);
    EXPECT_EQ(a.z, 100.0f);
    EXPECT_EQ(b.x, 3.0f);
    EXPECT_EQ(b.w, 5.0f);
    // Past the end: the wire's zero, never garbage.
    EXPECT_EQ(multi_read_half(&r), 0.0078125f);
}

TEST_F(multi_codecs_packet, timestamps_travel_as_time_left)
{
    // The game clock stands still unless the frame advances it.
    timestamp unset;
    timestamp_init_unset(&unset);
    timestamp soon;
    timestamp_set(&soon, 250);

    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, multi_test::TYPE_UNRELIABLE));
    multi_write_timestamp(&p, unset);
    multi_write_timestamp(&p, soon);
    multi_packet_finish(&p);
    multi_packet r;
    ASSERT_NE(multi_packet_parse(&r, multi_packet_bytes(&p), multi_packet_size(&p), 0), 0u);
    timestamp a;
    timestamp b;
    timestamp_set(&a, 5);
    multi_read_timestamp(&r, &a, 0);
    multi_read_timestamp(&r, &b, 100);
    EXPECT_FALSE(timestamp_valid(a));
    EXPECT_EQ(timestamp_time_left(b), 150);
}

// ---- format arguments ----

// Writes the arguments as a sender's varargs call would.
void write_args(multi_packet* p, const char16_t* format, ...)
{
    va_list args;
    va_start(args, format);
    multi_write_format_args(format, args, p);
    va_end(args);
}

// A message of the unreliable test type over hand-made body bytes.
uint32_t frame(uint8_t* out, const std::initializer_list<uint8_t>& body)
{
    out[0] = multi_test::TYPE_UNRELIABLE;
    out[1] = static_cast<uint8_t>(body.size());
    out[2] = 0;
    uint32_t n = 3;
    for (const uint8_t b : body) {
        out[n++] = b;
    }
    return n;
}

std::u16string read_args(const uint8_t* raw_bytes, uint32_t size, const char16_t* format, uint32_t capacity = 256)
{
    multi_packet r;
    EXPECT_EQ(multi_packet_parse(&r, raw_bytes, size, 0), size);
    char16_t out[256];
    multi_read_format_args(out, capacity, format, &r);
    return out;
}

TEST_F(multi_codecs_packet, format_args_golden_and_round_trip)
{
    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, multi_test::TYPE_UNRELIABLE));
    // %5.2lf consumes a double; %x and %% consume nothing.
    write_args(&p, u"%d of %s at %5.2lf%% %x", int32_t{3}, u"ab", 2.5);
    multi_packet_finish(&p);
    // Count 3; one bit byte holds kinds 0 (bits 0-2), 3 (bits 3-5) and the
    // low two bits of kind 1 (bits 6-7); its third bit opens a second bit
    // byte in front of the double.
    const uint8_t golden[] = {multi_test::TYPE_UNRELIABLE,
                              21,
                              0,
                              0x03,
                              0x58,
                              0x03,
                              0x00,
                              0x00,
                              0x00,
                              0x61,
                              0x00,
                              0x62,
                              0x00,
                              0x00,
                              0x00,
                              0x00,
                              0x00,
                              0x00,
                              0x00,
                              0x00,
                              0x00,
                              0x00,
                              0x04,
                              0x40};
    ASSERT_EQ(multi_packet_size(&p), sizeof(golden));
    EXPECT_EQ(std::memcmp(multi_packet_bytes(&p), golden, sizeof(golden)), 0);

    struct row {
        const char16_t* format;
        const char16_t* expected;
    };
    const row rows[] = {
        // The receiver's own format, arguments in order.
        {u"%s: %d (%.1f)", u": 0 (2.5)"},
        {u"%d items for %s, %.1f%%", u"3 items for ab, 2.5%"},
        // A conversion of another kind never reads the argument as its own
        // type: it prints its zero value.
        {u"%s %f %d", u" 0.000000 0"},
        // Conversions that take no argument are copied as written.
        {u"%c%-3d %d", u"%c%-3d 3"},
        // More conversions than arguments.
        {u"%d %s %f %d", u"3 ab 2.500000 0"},
    };
    for (const row& r : rows) {
        EXPECT_EQ(read_args(golden, sizeof(golden), r.format), r.expected) << std::string(r.format, r.format + 4);
    }
    EXPECT_EQ(read_args(golden, sizeof(golden), u"%d items", 4), u"3 i");
}

TEST_F(multi_codecs_packet, format_args_from_a_hostile_peer)
{
    uint8_t m[64];
    // Six integers announced, 1 to 6: only five are used, the sixth is read
    // past, and the field behind them is read where the writer put it.
    // Kinds are all 0, so the three bit bytes are 0.
    uint32_t n = frame(m, {6, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0, 0, 6, 0, 0, 0, 0x5A});
    {
        multi_packet r;
        ASSERT_EQ(multi_packet_parse(&r, m, n, 0), n);
        char16_t out[64];
        multi_read_format_args(out, 64, u"%d%d%d%d%d%d", &r);
        EXPECT_EQ(std::u16string(out), u"123450");
        uint8_t tail = 0;
        EXPECT_TRUE(bitstream_read_bytes(&r.stream, &tail, 1));
        EXPECT_EQ(tail, 0x5A);
    }
    struct row {
        std::initializer_list<uint8_t> body;
        const char16_t* format;
        const char16_t* expected;
    };
    const row rows[] = {
        // A localized string by an unknown checksum.
        {{1, 0x02, 0x78, 0x56, 0x34, 0x12}, u"<%s>", u"<!!Unrecognized hash value>"},
        // Wide text without a terminator inside the message.
        {{1, 0x03, 0x61, 0x00, 0x62}, u"<%s>", u"<>"},
        // A kind that does not exist ends the arguments.
        {{2, 0x05, 1, 0, 0, 0, 0, 0, 0}, u"%d %d", u"0 0"},
        // More arguments announced than the message holds.
        {{200, 0x00, 7, 0, 0, 0}, u"%d %d %s", u"7 0 "},
        // An empty message.
        {{}, u"%d %s", u"0 "},
    };
    for (const row& r : rows) {
        n = frame(m, r.body);
        EXPECT_EQ(read_args(m, n, r.format), r.expected);
    }
}

TEST_F(multi_codecs_packet, containers_travel_by_name)
{
    multi_packet p;
    ASSERT_TRUE(multi_packet_begin(&p, multi_test::TYPE_UNRELIABLE));
    multi_write_container(&p, nullptr);
    multi_packet_finish(&p);
    const uint8_t empty_name[] = {multi_test::TYPE_UNRELIABLE, 1, 0, 0};
    ASSERT_EQ(multi_packet_size(&p), sizeof(empty_name));
    EXPECT_EQ(std::memcmp(multi_packet_bytes(&p), empty_name, sizeof(empty_name)), 0);

    // No container of these names exists: null, and the cursor behind the
    // name; a name without its terminator leaves the cursor at the end.
    struct row {
        std::initializer_list<uint8_t> body;
        uint32_t bits_left;
    };
    const row rows[] = {
        {{0, 0x77}, 8},
        {{'c', 'i', 't', 'y', 0, 0x77}, 8},
        {{'c', 'i', 't', 'y'}, 0},
    };
    for (const row& r : rows) {
        uint8_t m[16];
        const uint32_t n = frame(m, r.body);
        multi_packet q;
        ASSERT_EQ(multi_packet_parse(&q, m, n, 0), n);
        EXPECT_EQ(multi_read_container(&q), nullptr);
        EXPECT_EQ(bitstream_remaining_bits(&q.stream), r.bits_left);
    }
}

}  // namespace
