#include "lib/jolib/util/hash/hash_functions.h"

#include <gtest/gtest.h>

namespace {

TEST(hash_functions, worked_values)
{
    EXPECT_EQ(string_hash("abc", 1000), 832);
    EXPECT_EQ(string_hash("ABC", 1000), 832);
    EXPECT_EQ(uint_hash(1, 1000), 81);
    EXPECT_EQ(uint_hash(12345, 1000), 252);
    EXPECT_EQ(uint_hash(2147483648u, 1000), 628);
    EXPECT_EQ(hash_uint(1, 1000), 695);
    EXPECT_EQ(hash_uint(12345, 1000), 88);
    EXPECT_EQ(string_hash_rol6_nocase("abc"), 395491u);
    EXPECT_EQ(string_hash_rol6_nocase("ABC"), 395491u);
}

TEST(hash_functions, edge_values)
{
    for (int size : {1, 7, 1000, 65536}) {
        EXPECT_EQ(string_hash("", size), 0) << size;
    }
    // Bytes above 0x7F: unsigned in string_hash, sign-extended in the rol6
    // hash (rotl(97, 6) = 0x1840, then XOR 0xFFFFFF80).
    EXPECT_EQ(string_hash("\xC0", 1000), 192);
    EXPECT_EQ(string_hash_rol6_nocase("\x80"), 0xFFFFFF80u);
    EXPECT_EQ(string_hash_rol6_nocase("a\x80"), 0xFFFFE7C0u);
    EXPECT_EQ(string_hash_rol6_nocase(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(string_hash_rol6_nocase(""), 0u);

    // The mixing never yields a negative bucket, also with bit 31 set and a
    // size that would expose a signed remainder.
    for (uint32_t key : {0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu, 0x7FFFFFFFu, 0u}) {
        EXPECT_GE(uint_hash(key, 0x7FFFFFFF), 0) << key;
        EXPECT_GE(hash_uint(key, 0x7FFFFFFF), 0) << key;
    }
    // The 64-bit forms fold to their 32-bit relatives.
    const uint64_t wide = 0x1234567800ABCDEFull;
    EXPECT_EQ(uint64_hash(wide, 977), uint_hash(0x12345678u ^ 0x00ABCDEFu, 977));
    EXPECT_EQ(hash_uint64(0x00ABCDEFull, 977), hash_uint(0x00ABCDEFu, 977)) << "mix(0) is 0";
    EXPECT_EQ(hash_uint64(0x0000000500000005ull, 977), 0) << "equal halves cancel";
    EXPECT_EQ(uint_hash(5, 0), 0) << "an unset table size";
}

TEST(hash_functions, nocase_equality_matches_the_hash_folding)
{
    EXPECT_TRUE(string_equal_nocase("Bone01", "bONE01"));
    EXPECT_FALSE(string_equal_nocase("bone", "bones"));
    EXPECT_FALSE(string_equal_nocase("\xC0", "\xE0")) << "only ASCII letters fold";
    EXPECT_FALSE(string_equal_nocase("a", nullptr));
    EXPECT_TRUE(string_equal_nocase(nullptr, nullptr));
}

}  // namespace

// Sound ids: values that content and the game fix in their tables. FNV-1a
// (XOR then multiply) would give other values for every non-empty name.
TEST(hash_functions, fnv1_nocase_sound_ids)
{
    EXPECT_EQ(fnv1_hash_nocase("Vehicle_Peelout"), 0x66A54B40u);
    EXPECT_EQ(fnv1_hash_nocase("glass_heavy"), 0xB7363AEFu);
    EXPECT_EQ(fnv1_hash_nocase("GLASS_HEAVY"), 0xB7363AEFu);
    EXPECT_EQ(fnv1_hash_nocase(""), 2166136261u);
    EXPECT_EQ(fnv1_hash_nocase(nullptr), 2166136261u);
    // Only ASCII letters fold; a byte above 127 is hashed as it stands.
    EXPECT_NE(fnv1_hash_nocase("\xC3\x89"), fnv1_hash_nocase("\xC3\xA9"));
    EXPECT_EQ(fnv1_hash_nocase("abcdef", 3), fnv1_hash_nocase("ABC"));
}
