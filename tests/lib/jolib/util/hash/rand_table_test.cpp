#include "lib/jolib/util/hash/rand_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

// std::mt19937 is the reference MT19937 (default seed 5489).
void expect_stream(const uint32_t* values, std::mt19937& reference, int count)
{
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(values[i], reference()) << "value " << i;
    }
}

TEST(rand_table, fills_from_the_mersenne_twister_stream)
{
    auto table = std::make_unique<rand_table>();
    rand_table_init(table.get(), 0);
    EXPECT_EQ(table->values[0], 3499211612u);
    std::mt19937 reference;
    expect_stream(table->values, reference, RAND_TABLE_SIZE);

    // Seed 0 continues the generator's stream.
    rand_table_reseed(table.get(), 0);
    expect_stream(table->values, reference, RAND_TABLE_SIZE);

    rand_table_reseed(table.get(), 1);
    EXPECT_EQ(table->values[0], 1791095845u);
    std::mt19937 seeded(1);
    expect_stream(table->values, seeded, RAND_TABLE_SIZE);

    mt19937_state bare{};
    mt19937_seed(&bare, 1);
    EXPECT_EQ(mt19937_next(&bare), 1791095845u);
}

TEST(rand_table, shared_table_is_full_at_load_and_reads_cyclically)
{
    std::mt19937 reference;
    EXPECT_EQ(rand_shared_table.cursor, 0);
    expect_stream(rand_shared_table.values, reference, RAND_TABLE_SIZE);

    for (int i = 0; i < RAND_TABLE_SIZE; ++i) {
        ASSERT_EQ(rand_uint(), rand_shared_table.values[i]);
    }
    EXPECT_EQ(rand_uint(), rand_shared_table.values[0]);

    // The start-up rand_seed(0) refills from the continuing stream.
    rand_seed(0);
    EXPECT_EQ(rand_shared_table.cursor, 0);
    expect_stream(rand_shared_table.values, reference, RAND_TABLE_SIZE);
}

TEST(rand_table, integer_ranges)
{
    auto table = std::make_unique<rand_table>();
    rand_table_init(table.get(), 7);
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(rand_int_range_in(table.get(), 5, 5), 5);
        const int32_t parity = int32_t(table->values[table->cursor] & 1);
        EXPECT_EQ(rand_int_range_in(table.get(), 0, 1), parity);
    }
    for (int i = 0; i < 1000; ++i) {
        const int32_t v = rand_int_range_in(table.get(), -3, 4);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 4);
    }
    // The whole 32-bit range does not divide by zero: it hands out the value itself.
    table->values[table->cursor] = 0x80000005u;
    EXPECT_EQ(rand_int_range_in(table.get(), INT32_MIN, INT32_MAX), 5);
}

TEST(rand_table, unit_floats_stay_below_one)
{
    // 0xFFFFFF80 and above are the 128 values whose plain product rounds to 1.0.
    const uint32_t bits[] = {0xFFFFFFFFu, 0xFFFFFF80u, 0xFFFFFF7Fu, 0x80000000u, 0u};
    for (const uint32_t b : bits) {
        rand_shared_table.cursor = 0;
        rand_shared_table.values[0] = b;
        const float u = rand_float_unit();
        EXPECT_GE(u, 0.0f);
        EXPECT_LT(u, 1.0f) << std::hex << b;
        for (const float n : {1.0f, 2.0f, 3.0f, 7.0f, 100.0f, 8191.0f}) {
            EXPECT_LT(std::floor(u * n), n) << std::hex << b << " n " << n;
        }
    }
    // Below the top 128 the value is the plain product.
    EXPECT_EQ(rand_unit_from_bits(0xFFFFFF7Fu), float(0xFFFFFF7Fu) * 0x1p-32f);
    EXPECT_EQ(rand_unit_from_bits(0x80000000u), 0.5f);

    auto table = std::make_unique<rand_table>();
    rand_table_init(table.get(), 0);
    table->values[0] = 0xFFFFFFFFu;
    EXPECT_LT(rand_float_range_in(table.get(), 0.0f, 10.0f), 10.0f);
}

TEST(rand_table, bool_threshold_and_four_lane_draws)
{
    rand_shared_table.cursor = 0;
    rand_shared_table.values[0] = 0x7FFFFFFEu;
    rand_shared_table.values[1] = 0x7FFFFFFFu;
    EXPECT_FALSE(rand_bool());
    EXPECT_TRUE(rand_bool());

    rand_shared_table.cursor = 0;
    rand_shared_table.values[0] = 0x80000000u;  // u = 0.5
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, rand_point_between(_mm_setr_ps(0, 2, -4, 1), _mm_setr_ps(10, 4, 4, 1)));
    EXPECT_EQ(lanes[0], 5.0f);
    EXPECT_EQ(lanes[1], 3.0f);
    EXPECT_EQ(lanes[2], 0.0f);
    EXPECT_EQ(lanes[3], 1.0f);

    rand_shared_table.cursor = 0;
    _mm_store_ps(lanes, rand_float_unit4());
    for (const float lane : lanes) {
        EXPECT_EQ(lane, 0.5f);
    }
    rand_shared_table.cursor = 0;
    EXPECT_EQ(rand_float_range(-2.0f, 2.0f), 0.0f);
}

}  // namespace
