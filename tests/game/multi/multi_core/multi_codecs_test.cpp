#include "game/multi/multi_core/multi_codecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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

}  // namespace
