#include "lib/jolib/util/hash/hash_table.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bucket = key mod size, so chains are easy to predict.
int hash_table_mod_hash(uint32_t key, int size)
{
    return static_cast<int>(key % static_cast<uint32_t>(size));
}

using small_table = data_hash_table<uint32_t, int, hash_table_mod_hash, 4, uint8_t>;

template <class table_type>
std::vector<uint32_t> keys_in_order(const table_type& t)
{
    std::vector<uint32_t> keys;
    for (auto i = t.first(); i != table_type::none; i = t.next(i)) {
        keys.push_back(t.key_at(i));
    }
    return keys;
}

TEST(hash_table, iteration_runs_buckets_upwards_with_the_newest_entry_first)
{
    small_table t;
    for (uint32_t key : {1u, 5u, 2u, 9u}) {
        ASSERT_TRUE(t.add_with_data(key, static_cast<int>(key) * 10));
    }
    // Bucket 1 holds 9, 5, 1 (front insertion); bucket 2 holds 2.
    EXPECT_EQ(keys_in_order(t), (std::vector<uint32_t>{9, 5, 1, 2}));
    EXPECT_EQ(*t.find_data(5), 50);
    EXPECT_EQ(t.find_data(3), nullptr);

    t.clear();
    EXPECT_EQ(t.first(), small_table::none);
    EXPECT_EQ(t.find(5), small_table::none);
}

TEST(hash_table, full_and_duplicate_adds_fail_without_changing_the_table)
{
    small_table t;
    for (uint32_t key = 0; key < 4; ++key) {
        ASSERT_TRUE(t.add_with_data(key, 1));
    }
    const auto before = keys_in_order(t);
    EXPECT_FALSE(t.add_with_data(4, 2));
    EXPECT_FALSE(t.add(8));
    EXPECT_EQ(t.free_head, small_table::none);
    EXPECT_EQ(keys_in_order(t), before);

    t.remove(3);
    EXPECT_FALSE(t.add_with_data(2, 99)) << "duplicate";
    EXPECT_EQ(*t.find_data(2), 1) << "the existing entry keeps its data";
}

TEST(hash_table, remove_unlinks_from_any_chain_position_and_the_last_freed_is_reused_first)
{
    small_table t;
    for (uint32_t key : {1u, 5u, 9u}) {
        t.add_with_data(key, 0);
    }
    const auto middle = t.find(5);
    EXPECT_TRUE(t.remove(5));
    EXPECT_FALSE(t.remove(5));
    EXPECT_EQ(keys_in_order(t), (std::vector<uint32_t>{9, 1}));
    EXPECT_TRUE(t.remove(9));  // the head of the chain
    EXPECT_EQ(keys_in_order(t), (std::vector<uint32_t>{1}));

    const auto head_entry = t.free_head;
    EXPECT_EQ(t.add_index(7), head_entry) << "last freed, first reused";
    EXPECT_EQ(t.add_index(6), middle);
}

TEST(hash_table, integer_tables_use_their_hash)
{
    uint_hash_table<int, 16> u;
    uint64_hash_table<int, 16> u64;
    ASSERT_TRUE(u.add_with_data(12345, 1));
    ASSERT_TRUE(u64.add_with_data(0x100000000ull, 2));
    EXPECT_EQ(u.heads[uint_hash(12345, 16)], u.find(12345));
    EXPECT_EQ(u64.heads[uint64_hash(0x100000000ull, 16)], u64.find(0x100000000ull));
    EXPECT_EQ(u64.find(0), decltype(u64)::none);
}

TEST(str_hash_tables, keys_compare_without_regard_to_case)
{
    str_data_hash_table<int, 8, 16, uint8_t> copied;
    str_data_hash_table_cached<int, 8, uint16_t> cached;
    str_hash_table<8, 16, uint8_t> set;
    str_hash_table_cached<8, uint32_t> cached_set;

    EXPECT_TRUE(copied.add_with_data("Root", 1));
    EXPECT_FALSE(copied.add_with_data("ROOT", 2));
    EXPECT_EQ(*copied.find_data("rOoT"), 1);
    EXPECT_TRUE(cached.add_with_data("Root", 1));
    EXPECT_FALSE(cached.add_with_data("root", 2));
    EXPECT_TRUE(set.add("Spine"));
    EXPECT_FALSE(set.add("SPINE"));
    EXPECT_TRUE(cached_set.add("Spine"));
    EXPECT_FALSE(cached_set.add("spine"));
    EXPECT_NE(cached_set.find("SPINE"), decltype(cached_set)::none);
}

TEST(str_hash_tables, copying_tables_keep_their_own_text_and_cached_ones_the_callers)
{
    char name[16];
    std::strcpy(name, "pelvis");
    str_data_hash_table<int, 8, 16, uint8_t> copied;
    str_hash_table<8, 16, uint8_t> set;
    str_data_hash_table_cached<int, 8, uint8_t> cached;
    copied.add_with_data(name, 3);
    set.add(name);
    cached.add_with_data(name, 4);
    EXPECT_NE(copied.key_at(copied.find("pelvis")), name);
    EXPECT_EQ(cached.key_at(cached.find("pelvis")), name);

    std::strcpy(name, "xxxxxx");
    EXPECT_EQ(*copied.find_data("PELVIS"), 3);
    EXPECT_NE(set.find("pelvis"), decltype(set)::none);
    EXPECT_EQ(cached.find("pelvis"), decltype(cached)::none) << "the cached table sees the caller's change";

    // The plain add of a copying data table keeps the caller's pointer.
    const char* kept = "kept";
    ASSERT_TRUE(copied.add(kept));
    EXPECT_EQ(copied.key_at(copied.find("KEPT")), kept);
}

// The hashed set against the plain one: the same answers for the same adds,
// finds and removes of 40 keys in 32 entries (chains shared, the last adds
// refused as full).
TEST(str_hash_tables, the_hashed_set_answers_as_the_plain_one)
{
    str_hash_table<32, 16, uint8_t> plain;
    str_hash_table_hashed<32, 16, uint8_t> hashed;
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) {
        names.push_back("Bitmap_" + std::to_string(i * 7));
    }
    for (const std::string& name : names) {
        EXPECT_EQ(hashed.add(name.c_str()), plain.add(name.c_str())) << name;
    }
    EXPECT_FALSE(hashed.add("BITMAP_0")) << "present, ignoring case";
    for (int i = 0; i < 40; i += 3) {
        EXPECT_EQ(hashed.remove(names[i].c_str()), plain.remove(names[i].c_str())) << names[i];
    }
    for (const std::string& name : names) {
        std::string upper = name;
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        EXPECT_EQ(hashed.find(upper.c_str()) != decltype(hashed)::none,
                  plain.find(name.c_str()) != decltype(plain)::none)
            << name;
    }
    EXPECT_EQ(hashed.find("Bitmap_1"), decltype(hashed)::none);
    EXPECT_EQ(hashed.find(nullptr), decltype(hashed)::none);
    // A freed entry is reused with its new key's hash.
    ASSERT_TRUE(hashed.add("reused"));
    const uint8_t at = hashed.find("REUSED");
    ASSERT_NE(at, decltype(hashed)::none);
    EXPECT_EQ(hashed.hashes[at], string_hash_value("reused"));
    EXPECT_EQ(string_hash("reused", 32), static_cast<int>(string_hash_value("reused") % 32));
}

TEST(str_hash_tables, a_key_cut_to_its_buffer_is_found_by_the_stored_text)
{
    str_data_hash_table<int, 8, 8, uint8_t> t;  // 7 characters kept
    str_hash_table<8, 8, uint8_t> set;
    ASSERT_TRUE(t.add_with_data("skeleton_root", 5));
    ASSERT_TRUE(set.add("skeleton_root"));
    EXPECT_STREQ(t.key_at(t.first()), "skeleto");
    ASSERT_NE(t.find_data("Skeleto"), nullptr) << "filed under the hash of what is stored";
    EXPECT_EQ(*t.find_data("Skeleto"), 5);
    EXPECT_NE(set.find("SKELETO"), decltype(set)::none);
    // Another long key that cuts to the same text is the same key.
    EXPECT_FALSE(t.add_with_data("skeleton_tail", 6));
    EXPECT_FALSE(set.add("skeleton_tail"));
    // Exactly KeyLen - 1 characters fit whole.
    ASSERT_TRUE(t.add_with_data("abcdefg", 7));
    EXPECT_EQ(*t.find_data("ABCDEFG"), 7);
}

TEST(str_hash_tables, constant_list_constructor_stops_at_the_first_refused_pair)
{
    using table = str_data_hash_table<int, 4, 16, uint8_t>;
    const table::pair_type pairs[] = {{"walk", 1}, {"run", 2}, {"WALK", 3}, {"sprint", 4}, {nullptr, 0}};
    table t(pairs);
    EXPECT_EQ(*t.find_data("walk"), 1);
    EXPECT_EQ(*t.find_data("run"), 2);
    EXPECT_EQ(t.find_data("sprint"), nullptr);
}

}  // namespace
