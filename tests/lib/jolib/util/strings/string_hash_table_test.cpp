#include "lib/jolib/util/strings/string_hash_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/jolib/util/hash/hash_functions.h"

namespace {

struct table_fixture : ::testing::Test {
    alignas(16) uint8_t block[1024 * 1024];
    mempool heap{block, sizeof block, "table source", 8, 0};
    string_hash_table table;

    // Texts that all land in bucket `b` of a table with `buckets` buckets.
    static std::vector<std::string> same_bucket(uint32_t b, int32_t buckets, size_t how_many)
    {
        std::vector<std::string> out;
        for (int i = 0; out.size() < how_many; ++i) {
            std::string s = "name" + std::to_string(i);
            if ((string_hash_rol6_nocase(s.c_str()) & 0xFFFF) % static_cast<uint32_t>(buckets) == b) {
                out.push_back(s);
            }
        }
        return out;
    }

    string_hash_entry* bucket_of(const char* text) const
    {
        return table.buckets[(string_hash_rol6_nocase(text) & 0xFFFF) % static_cast<uint32_t>(table.bucket_count)];
    }
};

TEST_F(table_fixture, init_takes_text_and_buckets_from_the_allocator)
{
    ASSERT_TRUE(string_hash_table_init(&table, 8, &heap, 128));
    EXPECT_STREQ(table.name, "string_hash_table");
    EXPECT_EQ(table.size, 128u);
    EXPECT_EQ(table.growth, 128u);
    EXPECT_EQ(heap.top, 128u + 8 * sizeof(void*));
    for (int32_t b = 0; b < 8; ++b) {
        EXPECT_EQ(table.buckets[b], nullptr);
    }
    EXPECT_EQ(string_hash_table_memory_needed(8, 128), 128u + 8 * 264);

    string_hash_table defaulted;
    ASSERT_TRUE(string_hash_table_init(&defaulted, 1, &heap, -1));
    EXPECT_EQ(defaulted.size, 512000u) << "the core library's default";

    string_hash_table no_buckets;
    EXPECT_FALSE(string_hash_table_init(&no_buckets, 0, &heap, 16));
    EXPECT_EQ(string_hash_table_add(&no_buckets, "x", 1), nullptr);
    EXPECT_EQ(string_hash_table_set_value(&no_buckets, "x", 1), nullptr);
    EXPECT_EQ(string_hash_table_find_value(&no_buckets, "x"), -1);
}

TEST_F(table_fixture, values_are_set_found_and_span_the_full_16_bits)
{
    ASSERT_TRUE(string_hash_table_init(&table, 16, &heap, 1024));
    const char* root = string_hash_table_add(&table, "root", 3);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(string_hash_table_set_value(&table, "ROOT", 7), root);
    EXPECT_EQ(string_hash_table_find_value(&table, "Root"), 7);
    EXPECT_EQ(table.count, 1u);

    EXPECT_NE(string_hash_table_set_value(&table, "big", 65534), nullptr);
    EXPECT_EQ(string_hash_table_find_value(&table, "BIG"), 65534) << "values above 32,767 read back whole";
    EXPECT_EQ(string_hash_table_add(&table, "bad", STRING_HASH_EMPTY), nullptr) << "the empty marker is no value";
    EXPECT_EQ(string_hash_table_find_value(&table, "bad"), -1);
    EXPECT_EQ(string_hash_table_find_value(&table, "missing"), -1);
}

// The bucket is (hash & 0xFFFF) mod the bucket count, whatever the count
// (the table finds it without dividing).
TEST_F(table_fixture, strings_land_in_the_bucket_their_hash_names)
{
    for (const int32_t count : {1, 3, 7, 1000, 4096, 40009}) {
        heap.release_all();
        string_hash_table t;
        ASSERT_TRUE(string_hash_table_init(&t, count, &heap, 4096)) << count;
        for (int i = 0; i < 64; ++i) {
            const std::string name = "Joint_" + std::to_string(i * 7919);
            ASSERT_NE(string_hash_table_add(&t, name.c_str(), static_cast<uint16_t>(i)), nullptr);
            const uint32_t b = (string_hash_rol6_nocase(name.c_str()) & 0xFFFF) % static_cast<uint32_t>(count);
            const string_hash_entry* bucket = t.buckets[b];
            ASSERT_NE(bucket, nullptr) << count << " " << name;
            bool filed = false;
            for (uint32_t e = 0; e < bucket[0].capacity && bucket[e].value != STRING_HASH_EMPTY; ++e) {
                filed = filed || bucket[e].value == i;
            }
            EXPECT_TRUE(filed) << count << " " << name;
            EXPECT_EQ(string_hash_table_find_value(&t, name.c_str()), i);
        }
    }
}

// Lookups compare the stored full hash before the text; two texts with the
// same hash must still be told apart by the text.
TEST_F(table_fixture, texts_with_the_same_full_hash_keep_their_own_values)
{
    ASSERT_EQ(string_hash_rol6_nocase("aaaaaaa"), string_hash_rol6_nocase("`aaaaaq"));
    ASSERT_TRUE(string_hash_table_init(&table, 16, &heap, 1024));
    ASSERT_NE(string_hash_table_add(&table, "aaaaaaa", 1), nullptr);
    ASSERT_NE(string_hash_table_add(&table, "`aaaaaq", 2), nullptr);
    EXPECT_EQ(string_hash_table_find_value(&table, "AAAAAAA"), 1);
    EXPECT_EQ(string_hash_table_find_value(&table, "`AAAAAQ"), 2);
    EXPECT_NE(string_hash_table_set_value(&table, "`aaaaaQ", 5), nullptr);
    EXPECT_EQ(string_hash_table_find_value(&table, "aaaaaaa"), 1);
    EXPECT_EQ(string_hash_table_find_value(&table, "`aaaaaq"), 5);
    EXPECT_EQ(string_hash_table_find_value(&table, "aaaaaab"), -1);
}

TEST_F(table_fixture, buckets_grow_by_fifteen_and_keep_their_entries)
{
    ASSERT_TRUE(string_hash_table_init(&table, 4, &heap, 4096));
    const auto names = same_bucket(2, 4, 31);
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_NE(string_hash_table_add(&table, names[i].c_str(), static_cast<uint16_t>(i)), nullptr);
        const uint16_t expected = i < 15 ? 16 : (i < 30 ? 31 : 46);
        ASSERT_EQ(table.buckets[2][0].capacity, expected) << "after string " << i + 1;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(string_hash_table_find_value(&table, names[i].c_str()), static_cast<int32_t>(i));
    }
    const string_hash_entry* bucket = table.buckets[2];
    EXPECT_EQ(bucket[31].value, STRING_HASH_EMPTY);
    EXPECT_EQ(bucket[45].text, nullptr);
}

TEST_F(table_fixture, release_to_mark_clears_later_entries_and_keeps_bucket_capacity)
{
    ASSERT_TRUE(string_hash_table_init(&table, 2, &heap, 4096));
    const auto names = same_bucket(1, 2, 20);
    for (size_t i = 0; i < 17; ++i) {  // the bucket grows to 31 entries
        string_hash_table_add(&table, names[i].c_str(), static_cast<uint16_t>(i));
    }
    string_hash_table_add(&table, "other", 99);
    table.set_mark();
    const char* first_temp = string_hash_table_add(&table, names[17].c_str(), 17);
    string_hash_table_add(&table, names[18].c_str(), 18);
    // A string equal to one stored before the mark: only the later entry goes.
    string_hash_table_add(&table, names[0].c_str(), 100);
    ASSERT_NE(first_temp, nullptr);
    EXPECT_EQ(table.count, 21u);

    ASSERT_TRUE(table.release_to(ALLOCATOR_MARK));
    EXPECT_EQ(table.count, 18u);
    EXPECT_EQ(string_hash_table_find_value(&table, names[17].c_str()), -1);
    EXPECT_EQ(string_hash_table_find_value(&table, names[18].c_str()), -1);
    EXPECT_EQ(string_hash_table_find_value(&table, names[0].c_str()), 0);
    EXPECT_EQ(string_hash_table_find_value(&table, names[16].c_str()), 16);
    EXPECT_EQ(string_hash_table_find_value(&table, "OTHER"), 99);
    EXPECT_EQ(table.buckets[1][0].capacity, 31);

    EXPECT_FALSE(table.release_to(12));
    ASSERT_TRUE(table.release_to(0));
    EXPECT_EQ(table.count, 0u);
    EXPECT_EQ(table.mark_count, 0u);
    EXPECT_EQ(string_hash_table_find_value(&table, names[0].c_str()), -1);
    EXPECT_EQ(table.buckets[1][0].capacity, 31) << "clearing the first entry keeps the bucket's size";
    EXPECT_EQ(table.buckets[1][0].value, STRING_HASH_EMPTY);

    // The cleared bucket is used again from its start.
    ASSERT_NE(string_hash_table_add(&table, names[5].c_str(), 5), nullptr);
    EXPECT_EQ(string_hash_table_find_value(&table, names[5].c_str()), 5);
    EXPECT_EQ(table.buckets[1][0].capacity, 31);
}

TEST_F(table_fixture, text_growth_moves_the_strings_and_their_bucket_entries)
{
    ASSERT_TRUE(string_hash_table_init(&table, 8, &heap, 32));
    string_hash_table_add(&table, "pelvis", 1);
    string_hash_table_add(&table, "spine", 2);
    table.set_mark();
    string_hash_table_add(&table, "neck", 3);
    const uint8_t* old_base = table.base;
    // 8 + 8 + 6 = 22 bytes used; the next 14 do not fit in 32.
    const char* head = string_hash_table_add(&table, "head_bone01", 4);
    ASSERT_NE(head, nullptr);
    EXPECT_NE(table.base, old_base);
    EXPECT_EQ(table.size, 64u);
    EXPECT_TRUE(table.owns(head));
    for (const char* name : {"pelvis", "spine", "neck", "head_bone01"}) {
        const string_hash_entry* bucket = bucket_of(name);
        ASSERT_NE(bucket, nullptr);
        bool found = false;
        for (uint32_t i = 0; bucket[i].value != STRING_HASH_EMPTY; ++i) {
            if (string_equal_nocase(bucket[i].text, name)) {
                EXPECT_TRUE(table.owns(bucket[i].text)) << name << " still points into the old block";
                found = true;
            }
        }
        EXPECT_TRUE(found) << name;
    }
    EXPECT_EQ(string_hash_table_find_value(&table, "PELVIS"), 1);

    ASSERT_TRUE(table.release_to(ALLOCATOR_MARK));
    EXPECT_EQ(string_hash_table_find_value(&table, "neck"), -1);
    EXPECT_EQ(string_hash_table_find_value(&table, "head_bone01"), -1);
    EXPECT_EQ(string_hash_table_find_value(&table, "spine"), 2);
    EXPECT_EQ(table.count, 2u);

    // An entry larger than one growth step is refused and stores nothing.
    const std::string huge(100, 'z');
    EXPECT_EQ(string_hash_table_add(&table, huge.c_str(), 5), nullptr);
    EXPECT_EQ(table.count, 2u);
}

}  // namespace
