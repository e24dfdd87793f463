#include "lib/jolib/util/containers/llp_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "lib/jolib/util/memory/mempool.h"

namespace {

struct strike {
    int id = 7;
    float amount = 0.0f;
};

// A stack pool that claims to free single blocks, and counts what it is
// handed back.
class freeing_pool : public mempool {
public:
    using mempool::mempool;
    bool is_stack_pool() override { return false; }
    bool supports_free() override { return true; }
    void free(void* block, const char*, int) override
    {
        ++frees;
        last_freed = block;
    }
    int frees = 0;
    void* last_freed = nullptr;
};

struct llp_fixture : ::testing::Test {
    alignas(16) uint8_t block[8192];
    mempool stack{block, sizeof block, "llp stack", 8, 0};
};

TEST_F(llp_fixture, acquired_records_start_free_in_descending_order_and_take_from_the_top)
{
    llp_allocator<strike> pool("Active strikes", "llp test group a", 4, &stack, true, false);
    EXPECT_EQ(pool.free_records(), 0u);
    EXPECT_EQ(pool.memory_in_use(), 0u);

    pool.acquire_storage();
    ASSERT_TRUE(pool.held);
    EXPECT_EQ(pool.free_records(), 4u);
    EXPECT_EQ(pool.used_records(), 0u);
    EXPECT_EQ(pool.memory_in_use(), 4 * llp_allocator<strike>::record_size);

    // The free ring runs down from the last record.
    std::vector<uint32_t> order;
    auto* r = pool.free_ring;
    for (int i = 0; i < 4; ++i, r = r->next) {
        order.push_back(static_cast<uint32_t>(r - pool.records));
        EXPECT_EQ(r->payload.id, 7) << "payload starts in its default state";
    }
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 2, 1, 0}));
    EXPECT_EQ(r, pool.free_ring);

    strike* a = pool.take();
    strike* b = pool.take();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(pool.index_of(a), 3u);
    EXPECT_EQ(pool.index_of(b), 2u);
    EXPECT_EQ(&pool.used_ring->payload, b) << "the newest record leads the used ring";
    EXPECT_EQ(pool.used_records(), 2u);
    pool.take();
    pool.take();
    EXPECT_EQ(pool.take(), nullptr);
    EXPECT_EQ(pool.free_ring, nullptr);

    pool.return_all();
    EXPECT_EQ(pool.used_records(), 0u);
    EXPECT_EQ(pool.free_records(), 4u);
    EXPECT_EQ(pool.used_ring, nullptr);
    // Each returned record went in front of the free ring: the one taken last
    // (index 0) went back first.
    EXPECT_EQ(pool.index_of(&pool.free_ring->payload), 3u);
}

TEST_F(llp_fixture, one_record_given_back_from_anywhere_in_the_used_ring_is_taken_next)
{
    llp_allocator<strike> pool("p", "llp test group give", 3, &stack, true, false);
    pool.acquire_storage();
    strike* a = pool.take();
    strike* b = pool.take();
    strike* c = pool.take();
    pool.give_back(b);  // the middle of the used ring
    EXPECT_EQ(pool.used_records(), 2u);
    EXPECT_EQ(pool.free_records(), 1u);
    EXPECT_EQ(pool.take(), b);
    pool.give_back(c);  // the head of the used ring
    pool.give_back(a);
    pool.give_back(b);  // the last one: the used ring empties
    EXPECT_EQ(pool.used_ring, nullptr);
    EXPECT_EQ(pool.free_records(), 3u);
    // The free ring is whole: three distinct records come out again.
    strike* x = pool.take();
    strike* y = pool.take();
    strike* z = pool.take();
    EXPECT_TRUE(x != y && y != z && x != z);
    EXPECT_EQ(pool.take(), nullptr);
}

TEST_F(llp_fixture, storage_is_acquired_once_and_released_without_free_on_a_stack_pool)
{
    llp_allocator<strike> pool("p", "llp test group b", 3, &stack, true, false);
    pool.acquire_storage();
    auto* first = pool.records;
    const uint64_t top = stack.top;
    pool.acquire_storage();
    EXPECT_EQ(pool.records, first);
    EXPECT_EQ(stack.top, top);

    pool.release_storage();
    EXPECT_FALSE(pool.held);
    EXPECT_EQ(pool.records, nullptr);
    EXPECT_EQ(pool.free_records(), 0u);
    EXPECT_EQ(pool.take(), nullptr);

    // A freeing allocator gets the block back.
    alignas(16) uint8_t heap_block[1024];
    freeing_pool heap(heap_block, sizeof heap_block, "freeing", 8, 0);
    llp_allocator<strike> freed("q", "llp test group b", 3, &heap, true, false);
    freed.acquire_storage();
    void* const records = freed.records;
    freed.release_storage();
    EXPECT_EQ(heap.frees, 1);
    EXPECT_EQ(heap.last_freed, records);
}

TEST_F(llp_fixture, count_source_allocator_source_and_failures)
{
    int players = 4;
    v_allocator* chosen = nullptr;
    llp_allocator<strike> pool("p", "llp test group c", 1, nullptr, true, false, &chosen);
    pool.set_count_source(&players, 10);

    // No allocator anywhere: nothing is held and nothing can be taken.
    pool.acquire_storage();
    EXPECT_FALSE(pool.held);
    EXPECT_EQ(pool.take(), nullptr);

    chosen = &stack;
    pool.acquire_storage();
    EXPECT_TRUE(pool.held);
    EXPECT_EQ(pool.count, 40u);
    EXPECT_EQ(pool.free_records(), 40u);
    EXPECT_EQ(pool.allocator, &stack);

    // A block the allocator cannot supply leaves the pool empty.
    alignas(16) uint8_t tiny[16];
    mempool small(tiny, sizeof tiny, "tiny", 8, 0);
    llp_allocator<strike> too_big("p", "llp test group c", 8, &small, true, false);
    too_big.acquire_storage();
    EXPECT_FALSE(too_big.held);
    EXPECT_EQ(too_big.records, nullptr);
    EXPECT_EQ(too_big.free_records(), 0u);

    // Count 0 takes an empty block and has no records.
    llp_allocator<strike> none("p", "llp test group c", 0, &stack, true, false);
    none.acquire_storage();
    EXPECT_TRUE(none.held);
    EXPECT_EQ(none.free_records(), 0u);
    EXPECT_EQ(none.used_records(), 0u);
    EXPECT_EQ(none.take(), nullptr);
    none.release_storage();
}

TEST_F(llp_fixture, memory_report_values)
{
    using pool_t = llp_allocator<strike>;
    const uint64_t rs = pool_t::record_size;
    EXPECT_GE(rs, sizeof(strike) + 2 * sizeof(void*));

    pool_t taking("p", "llp test group d", 5, nullptr, true, true);
    EXPECT_EQ(taking.acquirable_memory(), 5 * rs);
    EXPECT_EQ(taking.total_footprint(), sizeof(pool_t));
    EXPECT_EQ(taking.overhead(), static_cast<int64_t>(sizeof(pool_t)) - int64_t{5 * sizeof(strike)});
    EXPECT_EQ(taking.payload_size(), sizeof(strike));

    pool_t fixed("p", "llp test group d", 5, nullptr, false, false);
    ASSERT_TRUE(fixed.held) << "a pool that is not on demand takes its records at once";
    EXPECT_EQ(fixed.acquirable_memory(), 0u);
    EXPECT_EQ(fixed.memory_in_use(), 0u);
    EXPECT_EQ(fixed.total_footprint(), sizeof(pool_t) + 5 * rs);
    EXPECT_EQ(fixed.free_records(), 5u);
    // It ignores the group operations.
    fixed.release_storage();
    EXPECT_TRUE(fixed.held);
    ASSERT_NE(fixed.take(), nullptr);
}

TEST_F(llp_fixture, registry_reaches_pools_by_group_and_forgets_destroyed_ones)
{
    const uint32_t before = llp_allocator_registered_count();
    const uint32_t groups_before = llp_allocator_group_count();
    {
        llp_allocator<strike> a("a", "llp reg multiplayer", 2, &stack, true, false);
        llp_allocator<strike> b("b", "llp reg always", 2, nullptr, true, true);
        llp_allocator<strike> c("c", "llp reg multiplayer", 2, &stack, true, false);
        llp_allocator<strike> d("d", "LLP REG MULTIPLAYER", 2, &stack, true, false);
        EXPECT_EQ(llp_allocator_registered_count(), before + 4);
        EXPECT_EQ(llp_allocator_registered(before), &a);
        EXPECT_EQ(llp_allocator_registered(before + 3), &d);
        ASSERT_EQ(llp_allocator_group_count(), groups_before + 3) << "groups are case-sensitive and distinct";
        EXPECT_STREQ(llp_allocator_group_name(groups_before), "llp reg multiplayer");
        EXPECT_STREQ(llp_allocator_group_name(groups_before + 1), "llp reg always");
        EXPECT_STREQ(llp_allocator_group_name(groups_before + 2), "LLP REG MULTIPLAYER");

        llp_allocator_alloc_by_name("llp reg multiplayer");
        EXPECT_TRUE(a.held);
        EXPECT_TRUE(c.held);
        EXPECT_FALSE(d.held);
        EXPECT_FALSE(b.held) << "takes an allocator but has none yet";

        llp_allocator_set_pool_all(&stack);
        EXPECT_TRUE(b.held);
        EXPECT_FALSE(d.held) << "set_allocator acquires only on pools that take an allocator";
        llp_allocator_free_by_name("llp reg multiplayer");
        EXPECT_FALSE(a.held);
        EXPECT_FALSE(c.held);
        EXPECT_TRUE(b.held);
    }
    EXPECT_EQ(llp_allocator_registered_count(), before);
    llp_allocator_alloc_by_name("llp reg multiplayer");  // must not reach the dead pools
}

TEST_F(llp_fixture, registry_refuses_the_97th_pool)
{
    std::vector<std::unique_ptr<llp_allocator<strike>>> pools;
    while (llp_allocator_registered_count() < LLP_ALLOCATOR_REGISTRY_SIZE) {
        pools.push_back(std::make_unique<llp_allocator<strike>>("p", "llp full", 1, &stack, true, false));
    }
    llp_allocator<strike> extra("extra", "llp full", 1, &stack, true, false);
    EXPECT_EQ(llp_allocator_registered_count(), LLP_ALLOCATOR_REGISTRY_SIZE);
    llp_allocator_alloc_by_name("llp full");
    EXPECT_TRUE(pools.back()->held);
    EXPECT_FALSE(extra.held) << "an unregistered pool is not reached by name";
    EXPECT_FALSE(llp_allocator_register(&extra));
}

}  // namespace
