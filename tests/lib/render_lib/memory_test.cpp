#include <gtest/gtest.h>

#include <memory>

#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/render_lib/rl_memory.h"

namespace {

// The renderer's memory calls go to the settings' allocator.
class renderer_memory : public ::testing::Test {
protected:
    void TearDown() override { rl_memory_clear_settings(); }

    void use(v_allocator* allocator)
    {
        rl_init_settings settings;
        settings.allocator = allocator;
        settings.instance_data_allocator = allocator;
        rl_memory_set_settings(settings);
    }
};

TEST_F(renderer_memory, allocates_aligned_and_frees_through_a_page_pool)
{
    constexpr uint64_t k_bytes = 1 << 20;
    void* const block = heap_alloc_locked(k_bytes, 256);
    page_mempool pages;
    page_mempool_init(&pages, block, k_bytes, 128, "rl memory test", 16, 0);
    use(&pages);
    EXPECT_EQ(rl_get_instance_data_allocator(), &pages);
    void* const a = rl_alloc_aligned(100, 64);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
    const uint64_t used = pages.used_bytes();
    rl_free(a);
    EXPECT_LT(pages.used_bytes(), used);
    rl_free(nullptr);
    heap_free_locked(block);
}

TEST_F(renderer_memory, an_allocator_that_cannot_free_is_left_alone)
{
    fixed_mempool<4096> stack("rl memory stack", 16, 0);
    use(&stack);
    void* const a = rl_alloc(64);
    ASSERT_NE(a, nullptr);
    const uint64_t used = stack.used_bytes();
    rl_free(a);  // the stack pool cannot free: nothing happens
    EXPECT_EQ(stack.used_bytes(), used);
    EXPECT_EQ(rl_alloc(1 << 20), nullptr);
}

TEST_F(renderer_memory, nothing_is_handed_out_without_an_allocator)
{
    EXPECT_EQ(rl_alloc(16), nullptr);
    EXPECT_EQ(rl_realloc(nullptr, 16, 8), nullptr);
    rl_free(reinterpret_cast<void*>(uintptr_t{64}));  // no allocator: ignored
}

}  // namespace
