#include "lib/jolib/util/spatial/best_first_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "lib/jolib/util/memory/mempool.h"

namespace {

// Lower integers are better.
int compare_ints(void* a, void* b)
{
    const int x = *static_cast<int*>(a);
    const int y = *static_cast<int*>(b);
    return x < y ? 0 : (x == y ? 1 : 2);
}

class best_first_list_test : public ::testing::Test {
protected:
    bool init(uint32_t capacity) { return best_first_list_init(&list, &pool, capacity, compare_ints); }
    std::vector<void*> drain()
    {
        std::vector<void*> out;
        while (void* v = best_first_list_take_best(&list)) {
            out.push_back(v);
        }
        return out;
    }

    fixed_mempool<1024> pool{"best first test", 8};
    best_first_list list{};
    int values[8] = {5, 3, 9, 3, 1, 7, 3, 2};
};

TEST_F(best_first_list_test, FullListRefusesAndChangesNothing)
{
    ASSERT_TRUE(init(3));
    EXPECT_EQ(best_first_list_add(&list, &values[0]), 0u);
    EXPECT_EQ(best_first_list_add(&list, &values[1]), 1u);
    EXPECT_EQ(best_first_list_add(&list, &values[2]), 2u);
    EXPECT_EQ(best_first_list_add(&list, &values[3]), BEST_FIRST_LIST_FULL);
    EXPECT_EQ(list.count, 3u);
    EXPECT_EQ(drain(), (std::vector<void*>{&values[1], &values[0], &values[2]}));
}

TEST_F(best_first_list_test, TakesBestThenLowestAddressAmongEquals)
{
    ASSERT_TRUE(init(8));
    // values[1], [3] and [6] all hold 3: whatever the order of adding, the
    // lowest address among them comes out first.
    for (int i : {6, 3, 0, 1, 7, 2, 4, 5}) {
        ASSERT_NE(best_first_list_add(&list, &values[i]), BEST_FIRST_LIST_FULL);
    }
    EXPECT_EQ(drain(), (std::vector<void*>{&values[4], &values[7], &values[1], &values[3], &values[6], &values[0],
                                           &values[5], &values[2]}));
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(best_first_list_take_best(&list), nullptr);
}

TEST_F(best_first_list_test, FreedNodesAreReusedAfterTheNeverUsedOnes)
{
    ASSERT_TRUE(init(5));
    for (int i = 0; i < 3; ++i) {
        best_first_list_add(&list, &values[i]);
    }
    EXPECT_EQ(best_first_list_remove(&list, 1), &values[1]);
    EXPECT_EQ(best_first_list_remove(&list, 0), &values[0]);
    std::vector<uint32_t> order;
    for (int i = 0; i < 4; ++i) {
        order.push_back(best_first_list_add(&list, &values[4 + i]));
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 4, 1, 0}));
    EXPECT_EQ(list.count, 5u);

    best_first_list_reset(&list);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(best_first_list_add(&list, &values[0]), 0u);
}

TEST_F(best_first_list_test, RemovingAnIndexNotInUseIsRefused)
{
    ASSERT_TRUE(init(4));
    best_first_list_add(&list, &values[0]);
    best_first_list_add(&list, &values[1]);
    EXPECT_EQ(best_first_list_remove(&list, 0), &values[0]);
    // Already free, never used, and out of range.
    EXPECT_EQ(best_first_list_remove(&list, 0), nullptr);
    EXPECT_EQ(best_first_list_remove(&list, 3), nullptr);
    EXPECT_EQ(best_first_list_remove(&list, 4), nullptr);
    EXPECT_EQ(list.count, 1u);
    // Both rings are still whole: the list fills to capacity and drains.
    for (int i = 2; i < 5; ++i) {
        EXPECT_NE(best_first_list_add(&list, &values[i]), BEST_FIRST_LIST_FULL);
    }
    EXPECT_EQ(best_first_list_add(&list, &values[5]), BEST_FIRST_LIST_FULL);
    EXPECT_EQ(drain(), (std::vector<void*>{&values[4], &values[1], &values[3], &values[2]}));
}

TEST_F(best_first_list_test, InitFailsWhenTheAllocatorIsShort)
{
    EXPECT_FALSE(init(100));  // 2400 bytes from a 1024-byte pool
    EXPECT_EQ(list.capacity, 0u);
    EXPECT_EQ(best_first_list_add(&list, &values[0]), BEST_FIRST_LIST_FULL);
    EXPECT_EQ(best_first_list_take_best(&list), nullptr);
}

}  // namespace
