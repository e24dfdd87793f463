#include "lib/jolib/util/strings/string_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/jolib/util/hash/hash_table.h"

namespace {

struct string_pool_fixture : ::testing::Test {
    alignas(16) uint8_t block[64];
    string_pool pool{block, sizeof block, nullptr};

    std::vector<std::string> walk() const
    {
        std::vector<std::string> out;
        for (const char* s = string_pool_first(&pool); s != nullptr; s = string_pool_next(&pool, s)) {
            out.emplace_back(s);
        }
        return out;
    }
};

TEST_F(string_pool_fixture, entries_are_even_sized_with_two_zero_bytes_and_walk_in_order)
{
    EXPECT_STREQ(pool.name, "string_pool");
    EXPECT_EQ(pool.flags, ALLOCATOR_FLAG_OWNER_BLOCK);
    EXPECT_EQ(string_pool_first(&pool), nullptr);

    const char* ab = pool.add("ab");
    EXPECT_EQ(pool.top, 4u);
    const char* abc = pool.add("abc");
    EXPECT_EQ(pool.top, 10u);
    const char* empty = pool.add("");
    EXPECT_EQ(pool.top, 12u);
    EXPECT_EQ(pool.count, 3u);
    EXPECT_EQ(ab, reinterpret_cast<const char*>(block));
    EXPECT_EQ(abc, reinterpret_cast<const char*>(block + 4));
    EXPECT_EQ(empty, reinterpret_cast<const char*>(block + 10));
    const uint8_t image[12] = {'a', 'b', 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block, image, sizeof image), 0);

    EXPECT_EQ(walk(), (std::vector<std::string>{"ab", "abc", ""}));
    EXPECT_EQ(string_pool_next(&pool, empty), nullptr) << "after the last";
    const char outside[] = "ab";
    EXPECT_EQ(string_pool_next(&pool, outside), nullptr);
}

TEST_F(string_pool_fixture, find_or_add_ignores_case_and_full_pools_refuse)
{
    const char* bone = pool.add("bone");
    EXPECT_EQ(pool.find_or_add("Bone"), bone);
    EXPECT_EQ(pool.count, 1u);
    const char* spine = pool.find_or_add("spine");
    ASSERT_NE(spine, nullptr);
    EXPECT_NE(spine, bone);
    EXPECT_EQ(pool.count, 2u);

    // 64 bytes: 6 (bone) + 8 (spine) used; a 49-character text needs 52.
    const std::string long_text(49, 'x');
    EXPECT_EQ(pool.add(long_text.c_str()), nullptr);
    EXPECT_EQ(pool.count, 2u);
    EXPECT_NE(pool.add(std::string(47, 'y').c_str()), nullptr) << "exactly 50 bytes fit";
    EXPECT_EQ(pool.top, 64u);
    EXPECT_EQ(pool.add(nullptr), nullptr);

    pool.state = ALLOCATOR_STATE_LOCKED;
    pool.release_all();
    EXPECT_EQ(pool.count, 3u) << "a locked pool releases nothing";
    pool.state = ALLOCATOR_STATE_OPEN;
}

TEST_F(string_pool_fixture, release_to_mark_and_zero_restore_the_counts)
{
    pool.add("keep");
    pool.set_mark();
    pool.add("temp1");
    pool.add("temp2");
    EXPECT_FALSE(pool.release_to(6)) << "only 0 and the mark";
    EXPECT_TRUE(pool.release_to(ALLOCATOR_MARK));
    EXPECT_EQ(pool.count, 1u);
    EXPECT_EQ(pool.top, 6u);
    EXPECT_EQ(walk(), (std::vector<std::string>{"keep"}));

    pool.add("again");
    EXPECT_TRUE(pool.release_to(0));
    EXPECT_EQ(pool.count, 0u);
    EXPECT_EQ(pool.mark_count, 0u);
    EXPECT_EQ(string_pool_first(&pool), nullptr);
}

TEST_F(string_pool_fixture, an_attached_index_finds_strings_and_forgets_released_ones)
{
    string_pool_table_index<str_hash_table_cached<8, uint8_t>> index;
    pool.index = &index;
    const char* root = pool.find_or_add("root");
    EXPECT_EQ(pool.find_or_add("ROOT"), root);
    pool.set_mark();
    const char* temp = pool.find_or_add("temp");
    EXPECT_EQ(index.find("TEMP"), temp);
    pool.release_to(ALLOCATOR_MARK);
    EXPECT_EQ(index.find("temp"), nullptr) << "released text must not stay in the index";
    EXPECT_EQ(index.find("root"), root);
    pool.release_all();
    EXPECT_EQ(index.find("root"), nullptr);
}

TEST(string_pool, wide_strings_are_kept_with_their_terminator_only)
{
    alignas(16) uint8_t block[32];
    string_pool pool(block, sizeof block, "wide");
    const char16_t* hand = string_pool_find_or_add_wide(&pool, u"Hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(pool.top, 10u);
    const char16_t* foot = string_pool_find_or_add_wide(&pool, u"foot");
    EXPECT_EQ(foot, reinterpret_cast<const char16_t*>(block + 10));
    EXPECT_EQ(string_pool_find_or_add_wide(&pool, u"HAND"), hand);
    EXPECT_EQ(string_pool_find_or_add_wide(&pool, u"FOOT"), foot);
    EXPECT_EQ(string_pool_find_or_add_wide(&pool, u"Han"), reinterpret_cast<const char16_t*>(block + 20))
        << "a prefix is another string";
    EXPECT_EQ(pool.count, 3u);
    EXPECT_EQ(string_pool_find_or_add_wide(&pool, u"toolong"), nullptr);
    EXPECT_EQ(pool.count, 3u);
}

TEST(string_pool, a_pool_without_a_block_stores_nothing)
{
    string_pool pool("empty");
    EXPECT_EQ(pool.add("x"), nullptr);
    EXPECT_EQ(pool.find_or_add("x"), nullptr);
    EXPECT_EQ(string_pool_first(&pool), nullptr);
    EXPECT_EQ(string_pool_next(&pool, "x"), nullptr);
}

}  // namespace
