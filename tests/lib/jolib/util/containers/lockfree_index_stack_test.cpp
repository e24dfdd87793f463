#include "lib/jolib/util/containers/lockfree_index_stack.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(lockfree_index_stack, filled_stack_pops_in_index_order_then_is_last_in_first_out)
{
    std::atomic<uint32_t> links[3];
    lockfree_index_stack stack;
    stack.init(links, 3, true);
    EXPECT_EQ(stack.pop(), 0u);
    EXPECT_EQ(stack.pop(), 1u);
    stack.push(0);
    EXPECT_EQ(stack.pop(), 0u);
    EXPECT_EQ(stack.pop(), 2u);
    EXPECT_EQ(stack.pop(), LOCKFREE_INDEX_NONE);
    EXPECT_TRUE(stack.empty());
}

TEST(lockfree_index_stack, pop_all_takes_the_chain_newest_first_and_empties_the_stack)
{
    std::atomic<uint32_t> links[4];
    lockfree_index_stack stack;
    stack.init(links, 4, false);
    EXPECT_EQ(stack.pop_all(), LOCKFREE_INDEX_NONE);
    stack.push(2);
    stack.push(0);
    stack.push(3);
    std::vector<uint32_t> chain;
    for (uint32_t i = stack.pop_all(); i != LOCKFREE_INDEX_NONE; i = stack.next(i)) {
        chain.push_back(i);
    }
    EXPECT_EQ(chain, (std::vector<uint32_t>{3, 0, 2}));
    EXPECT_TRUE(stack.empty());
}

// Threads pop a slot and push it straight back, so the same indices return to
// the head again and again (the pattern that corrupts an untagged stack).
// Every slot must be on the stack exactly once at the end. Also runs under
// ThreadSanitizer.
TEST(lockfree_index_stack, concurrent_pops_and_pushes_lose_and_duplicate_nothing)
{
    constexpr uint32_t k_slots = 8;
    constexpr int k_threads = 4;
    constexpr int k_rounds = 20'000;
    std::atomic<uint32_t> links[k_slots];
    lockfree_index_stack stack;
    stack.init(links, k_slots, true);
    std::vector<std::thread> threads;
    for (int t = 0; t < k_threads; ++t) {
        threads.emplace_back([&stack] {
            for (int r = 0; r < k_rounds; ++r) {
                const uint32_t a = stack.pop();
                const uint32_t b = stack.pop();
                if (a != LOCKFREE_INDEX_NONE) {
                    stack.push(a);
                }
                if (b != LOCKFREE_INDEX_NONE) {
                    stack.push(b);
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    std::vector<int> seen(k_slots, 0);
    for (uint32_t i = stack.pop(); i != LOCKFREE_INDEX_NONE; i = stack.pop()) {
        ASSERT_LT(i, k_slots);
        ++seen[i];
    }
    EXPECT_EQ(seen, std::vector<int>(k_slots, 1));
}

}  // namespace
