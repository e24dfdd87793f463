#include "lib/jolib/util/hash/vhashtable.h"

#include <gtest/gtest.h>

namespace {

struct thing {
    uint32_t handle;
};

// Keys are handles; the home slot is the handle itself.
struct thing_functor {
    uint32_t hash(uint32_t handle) const { return handle; }
    bool equal(const thing* stored, uint32_t handle) const { return stored->handle == handle; }
};

struct index_functor {
    uint32_t hash(uint16_t key) const { return key; }
    bool equal(uint16_t stored, uint16_t key) const { return stored == key; }
};

TEST(vhashtable, collisions_widen_the_probe_and_lookups_wrap)
{
    thing things[5] = {{3}, {8}, {13}, {4}, {1}};
    const thing* slots[5];
    vhashtable<uint32_t, const thing*, thing_functor> t;
    t.attach_slots(slots, 5, false, 0);
    EXPECT_EQ(t.max_probe, 1u) << "a max probe of 0 probes one slot";
    for (const auto& s : slots) {
        EXPECT_EQ(s, nullptr);
    }

    ASSERT_TRUE(t.add(3, &things[0]));  // home 3
    EXPECT_EQ(t.max_probe, 1u);
    ASSERT_TRUE(t.add(8, &things[1]));  // home 3, lands in 4
    EXPECT_EQ(t.max_probe, 2u);
    ASSERT_TRUE(t.add(13, &things[2]));  // home 3, wraps to 0
    EXPECT_EQ(t.max_probe, 3u);
    EXPECT_EQ(slots[0], &things[2]);
    EXPECT_EQ(*t.find(13), &things[2]);
    EXPECT_EQ(*t.find(8), &things[1]);
    EXPECT_EQ(t.find(18), nullptr);

    ASSERT_TRUE(t.add(4, &things[3]));  // home 4, first free is 1
    EXPECT_EQ(t.max_probe, 3u);
    ASSERT_TRUE(t.add(1, &things[4]));  // home 1 taken: 2
    EXPECT_EQ(t.count, 5u);
    EXPECT_FALSE(t.add(2, &things[0])) << "full";
    for (const auto& th : things) {
        ASSERT_NE(t.find(th.handle), nullptr) << th.handle;
        EXPECT_EQ((*t.find(th.handle))->handle, th.handle);
    }
}

TEST(vhashtable, prefilled_slots_are_kept_and_the_probe_bound_is_trusted)
{
    // Slot 2 holds key 0, displaced by two: with max probe 2 it is out of
    // reach, with 3 it is found.
    uint16_t slots[4] = {0xFFFF, 5, 0, 0xFFFF};
    vhashtable<uint16_t, uint16_t, index_functor> t;
    t.attach_slots(slots, 4, true, 2);
    EXPECT_EQ(t.count, 2u);
    EXPECT_EQ(slots[1], 5);
    EXPECT_EQ(t.find(0), nullptr);
    t.attach_slots(slots, 4, true, 3);
    EXPECT_EQ(t.find(0), &slots[2]);
    EXPECT_EQ(t.find(5), &slots[1]) << "key 5's home is 1";
}

TEST(vhashtable, removal_leaves_the_rest_of_a_probe_path_in_reach)
{
    // 3, 8 and 13 share home slot 3 of five and fill 3, 4 and 0. Emptying the
    // middle of the path must not hide 13, and the bound never shrinks.
    thing things[3] = {{3}, {8}, {13}};
    const thing* slots[5];
    vhashtable<uint32_t, const thing*, thing_functor> t;
    t.attach_slots(slots, 5, false, 0);
    for (const thing& th : things) {
        ASSERT_TRUE(t.add(th.handle, &th));
    }
    ASSERT_EQ(t.max_probe, 3u);
    EXPECT_TRUE(t.remove(8));
    EXPECT_EQ(slots[4], nullptr) << "a plain empty slot";
    EXPECT_EQ(t.count, 2u);
    EXPECT_EQ(t.max_probe, 3u);
    EXPECT_EQ(t.find(8), nullptr);
    ASSERT_NE(t.find(13), nullptr);
    EXPECT_EQ(*t.find(13), &things[2]);
    EXPECT_FALSE(t.remove(8)) << "already gone";
    EXPECT_FALSE(t.remove(18)) << "never stored";
    EXPECT_EQ(t.count, 2u);
    // The freed slot is the first empty one on the path again.
    ASSERT_TRUE(t.add(8, &things[1]));
    EXPECT_EQ(slots[4], &things[1]);
}

// A functor that names the home slot itself, given the capacity.
struct last_slot_functor {
    uint32_t start_slot(uint32_t, uint32_t capacity) const { return capacity - 1; }
    bool equal(const thing* stored, uint32_t handle) const { return stored->handle == handle; }
};

TEST(vhashtable, a_start_slot_functor_places_every_key_itself)
{
    thing things[2] = {{0}, {1}};
    const thing* slots[3];
    vhashtable<uint32_t, const thing*, last_slot_functor> t;
    t.attach_slots(slots, 3, false, 1);
    ASSERT_TRUE(t.add(0, &things[0]));
    ASSERT_TRUE(t.add(1, &things[1]));
    EXPECT_EQ(slots[2], &things[0]);
    EXPECT_EQ(slots[0], &things[1]) << "wrapped from the last slot";
    EXPECT_EQ(t.max_probe, 2u);
    ASSERT_NE(t.find(1), nullptr);
}

struct int_functor {
    uint32_t hash(int32_t key) const { return static_cast<uint32_t>(key); }
    bool equal(int32_t stored, int32_t key) const { return stored == key; }
};

TEST(vhashtable, inplace_slots_start_empty_and_ignore_attach)
{
    vhashtable_inplace<int32_t, int32_t, 3, int_functor> t;
    EXPECT_EQ(t.capacity, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t.slots[i], 2147483647);
    }
    int32_t elsewhere[8];
    t.attach_slots(elsewhere, 8, false, 0);
    EXPECT_EQ(t.capacity, 3u);
    EXPECT_NE(t.slots, elsewhere);
    EXPECT_TRUE(t.add(7, 7));
    EXPECT_EQ(*t.find(7), 7);
    EXPECT_FALSE(t.add(2147483647, 2147483647)) << "the empty marker cannot be stored";
}

}  // namespace
