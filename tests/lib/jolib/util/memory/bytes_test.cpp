#include "lib/jolib/util/memory/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(bytes, little_endian_values_land_lowest_byte_first_at_any_address)
{
    // Odd offsets: nothing may assume alignment.
    uint8_t b[1 + 2 + 4 + 8 + 4] = {};
    put_le16(b + 1, 0x0201);
    put_le32(b + 3, 0x06050403u);
    put_le64(b + 7, 0x0E0D0C0B0A090807ull);
    put_le_f32(b + 15, 1.0f);  // 0x3F800000
    const std::vector<uint8_t> expected = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09,
                                           0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(std::vector<uint8_t>(b, b + sizeof b), expected);

    EXPECT_EQ(get_le16(b + 1), 0x0201u);
    EXPECT_EQ(get_le32(b + 3), 0x06050403u);
    EXPECT_EQ(get_le64(b + 7), 0x0E0D0C0B0A090807ull);
    EXPECT_EQ(get_le_f32(b + 15), 1.0f);
    // High bits survive (no sign extension of the top byte).
    put_le64(b + 7, 0xFFFFFFFF80000000ull);
    EXPECT_EQ(get_le64(b + 7), 0xFFFFFFFF80000000ull);
}

TEST(bytes, big_endian_16_puts_the_high_byte_first)
{
    uint8_t b[3] = {};
    put_be16(b + 1, 0xFFFE);
    EXPECT_EQ(b[1], 0xFF);
    EXPECT_EQ(b[2], 0xFE);
    EXPECT_EQ(get_be16(b + 1), 0xFFFEu);
}

TEST(bytes, rounding)
{
    struct row {
        uint64_t value;
        uint64_t step;
        uint64_t rounded;
        uint64_t steps;
    };
    const row rows[] = {
        {0, 16, 0, 0},
        {1, 16, 16, 1},
        {16, 16, 16, 1},
        {17, 16, 32, 2},
        {100, 24, 120, 5},  // any step, not only powers of two
        {4097, 4096, 8192, 2},
        // Already a multiple near the top: nothing is added, nothing wraps.
        {UINT64_MAX - 15, 16, UINT64_MAX - 15, (UINT64_MAX - 15) / 16},
    };
    for (const row& r : rows) {
        EXPECT_EQ(round_up(r.value, r.step), r.rounded) << r.value << " by " << r.step;
        EXPECT_EQ(padding_to(r.value, r.step), r.rounded - r.value) << r.value << " by " << r.step;
        EXPECT_EQ(steps_to_hold(r.value, r.step), r.steps) << r.value << " by " << r.step;
        if ((r.step & (r.step - 1)) == 0) {
            EXPECT_EQ(align_up(r.value, r.step), r.rounded) << r.value << " by " << r.step;
        }
    }
    // Steps 0 and 1 leave the value as it is.
    EXPECT_EQ(round_up(77, 0), 77u);
    EXPECT_EQ(round_up(77, 1), 77u);
}

}  // namespace
