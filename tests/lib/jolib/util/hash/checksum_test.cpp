#include "lib/jolib/util/hash/checksum.h"

#include <gtest/gtest.h>

namespace {

// Keys of fixed names can be formed at compile time.
static_assert(checksum_stri_value("abc") == 0xCA6598D0u);
static_assert(checksum_stri("ABC").value == 0xCA6598D0u);

TEST(checksum, worked_values)
{
    EXPECT_EQ(checksum_stri_value("abc", 0), 0xCA6598D0u);
    EXPECT_EQ(checksum_stri_value("ABC", 0), 0xCA6598D0u);
    EXPECT_EQ(checksum_str_value("abc", 0), 0xCA6598D0u);
    EXPECT_NE(checksum_str_value("ABC", 0), 0xCA6598D0u);
    EXPECT_EQ(checksum_data("abc", 3, 0), 0xCA6598D0u);

    // No inversions: the usual CRC-32 (check value 0xCBF43926) is this step
    // started from all ones with the result inverted.
    EXPECT_EQ(~checksum_data("123456789", 9, 0xFFFFFFFFu), 0xCBF43926u);
}

TEST(checksum, length_limit_and_continuation)
{
    EXPECT_EQ(checksum_stri("AbcXyz", 0, 3).value, checksum_stri_value("abc", 0));
    EXPECT_EQ(checksum_str("abcdef", 0, 0).value, 0u);

    const uint32_t ab = checksum_stri_value("ab", 0);
    EXPECT_EQ(checksum_stri_value("c", ab), checksum_stri_value("abc", 0));
    EXPECT_EQ(checksum_stri("C", ab).value, checksum_stri_value("abc", 0));
    EXPECT_EQ(checksum_data("c", 1, checksum_data("ab", 2, 0)), checksum_data("abc", 3, 0));
}

TEST(checksum, empty_and_null_inputs)
{
    EXPECT_EQ(checksum_stri_value("", 0), 0u);
    EXPECT_EQ(checksum_stri_value(nullptr, 0), 0u);
    EXPECT_EQ(checksum_str_value("", 0x1234u), 0x1234u);
    EXPECT_EQ(checksum_data(nullptr, 4, 0x1234u), 0u);
    EXPECT_EQ(checksum_stri(nullptr).value, 0u);

    uint32_t out = 99;
    checksum_buffer_to(&out, "abc", 0, 0x1234u);
    EXPECT_EQ(out, 0u);
    checksum_buffer_to(&out, "abc", -1, 0x1234u);
    EXPECT_EQ(out, 0u);
    checksum_buffer_to(&out, "abc", 3, 0);
    EXPECT_EQ(out, 0xCA6598D0u);

    checksum_stri key("abc");
    checksum_stri_init(&key);
    EXPECT_EQ(key, checksum_stri());
}

TEST(checksum, folding_touches_only_ascii_letters)
{
    // Bytes of 0x80 and above and punctuation pass unchanged.
    EXPECT_EQ(checksum_stri_value("\xC4_[@]"), checksum_str_value("\xC4_[@]"));
    EXPECT_NE(checksum_stri_value("\xE4"), checksum_stri_value("\xC4"));
}

TEST(checksum, wide_names_use_the_low_byte_of_each_unit)
{
    checksum_stri wi;
    checksum_stri_wide(&wi, u"ABC");
    EXPECT_EQ(wi.value, 0xCA6598D0u);

    // 0x0141 enters as 0x41 ('A', then folded); 0x0100 has a zero low byte and ends the name.
    const char16_t name[] = {0x0141, u'b', 0x0100, u'z', 0};
    checksum_stri_wide(&wi, name);
    EXPECT_EQ(wi.value, checksum_stri_value("ab"));
    checksum_str ws;
    checksum_str_wide(&ws, name);
    EXPECT_EQ(ws.value, checksum_str_value("Ab"));
    checksum_str_wide(&ws, u"abc", 0, 2);
    EXPECT_EQ(ws.value, checksum_str_value("ab"));
    checksum_str_wide(&ws, nullptr, 7);
    EXPECT_EQ(ws.value, 0u);
}

}  // namespace
