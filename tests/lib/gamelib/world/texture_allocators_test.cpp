#include "lib/gamelib/world/texture_allocators.h"

#include <gtest/gtest.h>

#include <vector>

#include "lib/gamelib/world/texture_heap.h"
#include "lib/gamelib/world/texture_streamer.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/page_mempool.h"

namespace {

constexpr uint32_t TEST_LEVEL_CATEGORY = 25;
constexpr uint32_t COMPOSITING_CATEGORY = 12;

// One texture allocator of each class over memory of the test's own.
class texture_allocators_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        cpu.resize(64 * 1024);
        gpu.resize(1024);
    }
    void TearDown() override
    {
        for (stream2_allocator* a : made) {
            a->release();
        }
        stream2_allocators_shutdown();
    }

    texture_allocator_base* make(bool mip, uint32_t gpu_alignment = 16)
    {
        stream2_allocator_desc d;
        stream2_allocator_desc_init(&d);
        d.index = mip ? TEST_LEVEL_CATEGORY : COMPOSITING_CATEGORY;
        d.name = mip ? "test_level_mip_streaming" : "Customization compositing";
        d.source_allocator = &records;
        d.cpu_memory = cpu.data();
        d.cpu_size = cpu.size();
        d.cpu_alignment = 4;
        d.gpu_memory = gpu.data();
        d.gpu_size = gpu.size();
        d.gpu_alignment = gpu_alignment;
        stream2_allocator* a =
            mip ? texture_allocator_create_mip_streaming(&d) : texture_allocator_create_compacting(&d);
        if (a != nullptr) {
            made.push_back(a);
        }
        return static_cast<texture_allocator_base*>(a);
    }

    std::vector<uint8_t> cpu;
    std::vector<uint8_t> gpu;
    fixed_mempool<16384> records{"texture allocator records", 16};
    std::vector<stream2_allocator*> made;
};

}  // namespace

TEST_F(texture_allocators_test, creation_needs_a_gpu_alignment_of_16)
{
    EXPECT_EQ(make(true, 8), nullptr);
    EXPECT_EQ(make(false, 8), nullptr);
    texture_allocator_base* const mip = make(true);
    ASSERT_NE(mip, nullptr);
    EXPECT_EQ(stream2_allocator_from_index(TEST_LEVEL_CATEGORY), mip);
    EXPECT_FALSE(mip->pool_ready) << "the page pool is set up when first used";
    EXPECT_EQ(mip->cpu_pool()->page_size, 144u);
    texture_streamer* const s = texture_streamer_test_level();
    EXPECT_EQ(s->heap, mip->heap) << "the streamer of the category streams into the allocator's heap";
    EXPECT_EQ(s->pool_source, mip);
    EXPECT_EQ(s->budget_bytes, 0u);
    texture_allocator_base* const compacting = make(false);
    ASSERT_NE(compacting, nullptr);
    EXPECT_EQ(compacting->cpu_pool()->page_size, 140u);
}

TEST_F(texture_allocators_test, both_classes_place_lock_and_free)
{
    for (const bool mip : {true, false}) {
        SCOPED_TRACE(mip ? "mip streaming" : "compacting");
        texture_allocator_base* const a = make(mip);
        ASSERT_NE(a, nullptr);
        void* c = nullptr;
        void* g = nullptr;
        EXPECT_TRUE(a->is_empty());
        EXPECT_TRUE(a->can_alloc(100, 8, 256, 16));
        a->lock();
        EXPECT_FALSE(a->can_alloc(100, 8, 256, 16));
        EXPECT_EQ(a->alloc(100, 8, &c, 256, 16, &g, "t", "t", nullptr), STREAM2_ALLOC_NOT_PLACED) << "locked";
        a->unlock(false);
        ASSERT_EQ(a->alloc(100, 8, &c, 256, 16, &g, "t", "t", nullptr), STREAM2_ALLOC_PLACED);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(g, nullptr);
        EXPECT_FALSE(a->is_empty());
        void* ca = nullptr;
        void* ga = nullptr;
        a->addresses(c, &ca, g, &ga);
        EXPECT_EQ(ca, c);
        EXPECT_TRUE(a->overlaps_gpu(ga, ga));
        EXPECT_TRUE(a->overlaps_cpu(ca, ca));
        EXPECT_EQ(gamelib_texture_heap_free_bytes(a->heap), 1024u - 256u);
        uint64_t largest_cpu = 0;
        uint64_t largest_gpu = 0;
        a->largest_alloc(&largest_cpu, &largest_gpu);
        EXPECT_EQ(largest_gpu, 1024u);
        EXPECT_EQ(largest_cpu, a->cpu_pool()->free_bytes());
        a->lock();
        a->free(c, g, "t");
        EXPECT_FALSE(a->is_empty()) << "a locked allocator frees nothing";
        a->unlock(false);
        a->free(c, g, "t");
        EXPECT_TRUE(a->is_empty());
        a->release();
        made.pop_back();
        stream2_allocators_shutdown();
    }
}

TEST_F(texture_allocators_test, mip_streaming_keeps_to_the_streamers_total)
{
    auto* const a = static_cast<gamelib_mip_streaming_allocator*>(make(true));
    ASSERT_NE(a, nullptr);
    texture_streamer* const s = texture_streamer_test_level();
    s->gpu_in_use = 0;
    void* c = nullptr;
    void* g = nullptr;
    ASSERT_EQ(a->alloc(64, 8, &c, 600, 16, &g, "t", "t", nullptr), STREAM2_ALLOC_PLACED);
    EXPECT_EQ(s->gpu_in_use, 608u) << "raised to 16";
    void* c2 = nullptr;
    void* g2 = nullptr;
    EXPECT_EQ(a->alloc(64, 8, &c2, 500, 16, &g2, "t", "t", nullptr), STREAM2_ALLOC_NOT_PLACED) << "over the total";
    EXPECT_EQ(c2, nullptr);
    a->free_gpu(g);
    EXPECT_EQ(s->gpu_in_use, 0u);
    a->free(c, nullptr, "t");
    EXPECT_TRUE(a->is_empty());
}

TEST_F(texture_allocators_test, compacting_reports_a_fragmented_heap_as_waiting)
{
    texture_allocator_base* const a = make(false);
    ASSERT_NE(a, nullptr);
    void* c[4] = {};
    void* g[4] = {};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(a->alloc(16, 4, &c[i], 256, 16, &g[i], "t", "t", nullptr), STREAM2_ALLOC_PLACED);
    }
    a->free(c[0], g[0], "t");
    a->free(c[2], g[2], "t");
    void* cx = nullptr;
    void* gx = nullptr;
    EXPECT_EQ(a->alloc(16, 4, &cx, 400, 16, &gx, "t", "t", nullptr), STREAM2_ALLOC_WAITING)
        << "512 bytes free in two blocks of 256";
    EXPECT_EQ(a->alloc(16, 4, &cx, 600, 16, &gx, "t", "t", nullptr), STREAM2_ALLOC_FAILED);
    EXPECT_TRUE(gamelib_texture_heap_compaction_wanted(a->heap));
}
