#include "lib/gamelib/world/object_prop_list.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const object_prop_key k_a{"a"};
const object_prop_key k_b{"b"};
const object_prop_key k_c{"c"};

// Every list of a case is cleared on the way out, so that the shared pool
// is whole for the next case.
class prop_list : public ::testing::Test {
protected:
    void SetUp() override
    {
        object_prop_list_init(&list);
        pool_before = object_prop_pool_used_bytes();
    }
    void TearDown() override
    {
        object_prop_list_clear(&list);
        EXPECT_EQ(object_prop_pool_used_bytes(), pool_before) << "the buffer went back";
    }

    object_prop_list list;
    uint64_t pool_before = 0;
};

TEST_F(prop_list, entries_take_their_size_plus_eight_raised_to_four)
{
    struct row {
        uint32_t size;
        uint16_t used;
    };
    const row rows[] = {{0, 8}, {1, 12}, {4, 12}, {5, 16}, {12, 20}, {36, 44}};
    for (const row& r : rows) {
        object_prop_list_clear(&list);
        ASSERT_NE(object_prop_list_add(&list, k_a, r.size, OBJECT_PROP_DATA, false), nullptr) << r.size;
        EXPECT_EQ(list.used, r.used) << r.size;
        EXPECT_EQ(list.entry_count, 1u);
        EXPECT_EQ(list.owns_buffer, 1u);
        EXPECT_GE(list.capacity, list.used);
    }
}

TEST_F(prop_list, an_existing_key_is_found_again_or_refused)
{
    object_prop_entry* const first = object_prop_list_add(&list, k_a, 4, OBJECT_PROP_DATA, false);
    ASSERT_NE(first, nullptr);
    const uint16_t used = list.used;
    EXPECT_EQ(object_prop_list_add(&list, k_a, 4, OBJECT_PROP_DATA, false), first) << "same type and size";
    EXPECT_EQ(object_prop_list_add(&list, k_a, 8, OBJECT_PROP_DATA, false), nullptr) << "another size";
    EXPECT_EQ(object_prop_list_add(&list, k_a, 4, OBJECT_PROP_STRING, false), nullptr) << "another type";
    EXPECT_EQ(list.entry_count, 1u);
    EXPECT_EQ(list.used, used);
}

TEST_F(prop_list, finds_rotate_from_the_cursor_and_repeat_the_same_entry)
{
    object_prop_entry* const a = object_prop_list_add(&list, k_a, 1, OBJECT_PROP_DATA, false);
    object_prop_entry* const b = object_prop_list_add(&list, k_b, 5, OBJECT_PROP_DATA, false);
    object_prop_entry* const c = object_prop_list_add(&list, k_c, 2, OBJECT_PROP_DATA, false);
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    // In write order each find takes one step and moves the cursor on.
    EXPECT_EQ(object_prop_list_find(&list, k_a), a);
    EXPECT_EQ(list.cursor, 12u);
    EXPECT_EQ(object_prop_list_find(&list, k_b), b);
    EXPECT_EQ(list.cursor, 28u);
    EXPECT_EQ(object_prop_list_find(&list, k_c), c);
    EXPECT_EQ(list.cursor, 0u) << "past the last entry: back to the start";
    // The same key twice in a row: the second search wraps round to it.
    EXPECT_EQ(object_prop_list_find(&list, k_b), b);
    EXPECT_EQ(object_prop_list_find(&list, k_b), b);
    EXPECT_EQ(object_prop_list_find(&list, object_prop_key{"absent"}), nullptr);
    object_prop_entry* found = nullptr;
    EXPECT_FALSE(object_prop_list_find_typed(&found, &list, k_a, OBJECT_PROP_STRING));
    EXPECT_EQ(found, a) << "found, but of another type";
}

TEST_F(prop_list, an_entry_added_at_the_front_keeps_the_name_and_the_cursor_on_their_entries)
{
    object_prop_list_set_name(&list, "crate_07");
    ASSERT_STREQ(list.name, "crate_07");
    object_prop_entry* const b = object_prop_list_add(&list, k_b, 4, OBJECT_PROP_DATA, false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(object_prop_list_find(&list, object_prop_name_key)->type, OBJECT_PROP_STRING);
    const uint32_t cursor = list.cursor;  // at b
    object_prop_entry* const a = object_prop_list_add(&list, k_a, 5, OBJECT_PROP_DATA, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(a), list.buffer) << "at offset 0";
    EXPECT_STREQ(list.name, "crate_07") << "the name moved with its entry";
    EXPECT_EQ(list.cursor, cursor + 16) << "the cursor still points at b";
    EXPECT_EQ(object_prop_list_find(&list, k_b)->size, 4u);
    EXPECT_STREQ(object_prop_list_get_string(&list, object_prop_name_key), "crate_07");
    EXPECT_EQ(object_prop_list_get_string(&list, k_a), nullptr) << "not a text";
}

TEST_F(prop_list, transforms_come_from_position_entries_only)
{
    vector3 position{9.0f, 9.0f, 9.0f};
    matrix33 orientation{};
    object_prop_entry* const two = object_prop_list_add(&list, k_a, 12, OBJECT_PROP_POSITION, false);
    const float p[3] = {1.0f, 2.0f, 3.0f};
    std::memcpy(two->data(), p, sizeof(p));
    ASSERT_TRUE(object_prop_list_get_transform(&list, k_a, &position, &orientation));
    EXPECT_EQ(position.y, 2.0f);
    EXPECT_EQ(orientation.rvec.x, 1.0f);
    EXPECT_EQ(orientation.uvec.y, 1.0f);
    EXPECT_EQ(orientation.fvec.z, 1.0f);
    EXPECT_EQ(orientation.rvec.y, 0.0f);

    // A quarter turn about y: x, y, z, w = 0, sin 45, 0, cos 45.
    object_prop_entry* const three = object_prop_list_add(&list, k_b, 28, OBJECT_PROP_TRANSFORM, false);
    const float t[7] = {4.0f, 5.0f, 6.0f, 0.0f, 0.70710678f, 0.0f, 0.70710678f};
    std::memcpy(three->data(), t, sizeof(t));
    ASSERT_TRUE(object_prop_list_get_transform(&list, k_b, &position, &orientation));
    EXPECT_EQ(position.z, 6.0f);
    EXPECT_NEAR(orientation.fvec.x, 1.0f, 1e-5f);
    EXPECT_NEAR(orientation.rvec.z, -1.0f, 1e-5f);

    object_prop_list_add(&list, k_c, 12, OBJECT_PROP_DATA, false);
    position = vector3{7.0f, 7.0f, 7.0f};
    EXPECT_FALSE(object_prop_list_get_transform(&list, k_c, &position, &orientation)) << "raw data";
    EXPECT_EQ(position.x, 7.0f);
}

TEST_F(prop_list, lists_that_cannot_grow_refuse_and_stay_unchanged)
{
    // A list over a buffer it does not own (a copy of another list).
    ASSERT_NE(object_prop_list_add(&list, k_a, 4, OBJECT_PROP_DATA, false), nullptr);
    object_prop_list view = list;
    view.owns_buffer = 0;
    EXPECT_EQ(object_prop_list_add(&view, k_b, 4, OBJECT_PROP_DATA, false), nullptr);
    EXPECT_EQ(view.entry_count, 1u);

    // 65,535 bytes at most.
    EXPECT_EQ(object_prop_list_add(&list, k_b, 65535 - 12 - 8 + 1, OBJECT_PROP_DATA, false), nullptr);
    EXPECT_EQ(list.entry_count, 1u);

    // The pool holds 64 KiB for every list at once.
    object_prop_list big;
    object_prop_list_init(&big);
    ASSERT_NE(object_prop_list_add(&big, k_a, 60000, OBJECT_PROP_DATA, false), nullptr);
    const uint16_t used = list.used;
    EXPECT_EQ(object_prop_list_add(&list, k_b, 8000, OBJECT_PROP_DATA, false), nullptr) << "pool full";
    EXPECT_EQ(list.used, used);
    EXPECT_EQ(list.entry_count, 1u);
    object_prop_list_clear(&big);
    EXPECT_NE(object_prop_list_add(&list, k_b, 8000, OBJECT_PROP_DATA, false), nullptr);
}

TEST_F(prop_list, growth_moves_the_entries_and_the_name_when_the_block_cannot_grow)
{
    object_prop_list_set_name(&list, "mover");
    // Another list takes the pages right after this one's block.
    object_prop_list other;
    object_prop_list_init(&other);
    ASSERT_NE(object_prop_list_add(&other, k_a, 100, OBJECT_PROP_DATA, false), nullptr);
    uint8_t* const before = list.buffer;
    ASSERT_NE(object_prop_list_add(&list, k_b, 2000, OBJECT_PROP_DATA, false), nullptr);
    EXPECT_NE(list.buffer, before) << "moved to a new block";
    EXPECT_STREQ(list.name, "mover");
    EXPECT_STREQ(object_prop_list_get_string(&list, object_prop_name_key), "mover");
    object_prop_list_clear(&other);
}

TEST_F(prop_list, clearing_keeps_only_the_parent_handle)
{
    list.handle = 7;
    list.parent_handle = 9;
    list.class_checksum = 5;
    object_prop_list_set_name(&list, "n");
    object_prop_list_clear(&list);
    EXPECT_EQ(list.parent_handle, 9u);
    EXPECT_EQ(list.handle, 0u);
    EXPECT_EQ(list.class_checksum, 0u);
    EXPECT_EQ(list.buffer, nullptr);
    EXPECT_EQ(list.name, nullptr);
    EXPECT_EQ(list.entry_count, 0u);
    EXPECT_EQ(object_prop_list_find(&list, object_prop_name_key), nullptr);
}

}  // namespace
