// The four streaming allocators on their own: placement, freeing, locking.
#include "lib/jolib/stream2/stream2_allocator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/jolib/util/memory/virtual_mempool.h"
#include "platform/os/os.h"
#include "support/reserved_block.h"

namespace {

constexpr uint64_t ALLOCATOR_KIB = 1024;

class stream2_allocator_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(cpu.base, nullptr);
        ASSERT_NE(gpu.base, nullptr);
    }

    stream2_allocator_desc desc(const char* name, uint64_t cpu_bytes, uint64_t gpu_bytes, uint64_t align = 16)
    {
        stream2_allocator_desc d;
        stream2_allocator_desc_init(&d);
        d.name = name;
        d.source_allocator = &records;
        d.cpu_memory = cpu.base;
        d.cpu_size = cpu_bytes;
        d.cpu_alignment = align;
        d.gpu_memory = gpu_bytes != 0 ? gpu.base : nullptr;
        d.gpu_size = gpu_bytes;
        d.gpu_alignment = align;
        return d;
    }

    reserved_block cpu{1024 * ALLOCATOR_KIB};
    reserved_block gpu{1024 * ALLOCATOR_KIB};
    fixed_mempool<64 * ALLOCATOR_KIB> records{"records", 16};
};

struct stack_tops {
    uint64_t cpu;
    uint64_t gpu;
};

stack_tops tops(const stream2_stack_allocator& a)
{
    return {a.pools->top, a.pools->second_storage.top};
}

TEST_F(stream2_allocator_test, desc_init_gives_the_defaults)
{
    stream2_allocator_desc d;
    d.index = 9;
    d.name = "x";
    d.cpu_alignment = 64;
    d.add_to_set = 1;
    stream2_allocator_desc_init(&d);
    EXPECT_EQ(d.index, 0u);
    EXPECT_EQ(d.name, nullptr);
    EXPECT_EQ(d.source_allocator, nullptr);
    EXPECT_EQ(d.add_to_set, 0);
    EXPECT_EQ(d.check_window, 0);
    EXPECT_EQ(d.cpu_memory, nullptr);
    EXPECT_EQ(d.cpu_size, 0u);
    EXPECT_EQ(d.cpu_alignment, 1u);
    EXPECT_EQ(d.gpu_memory, nullptr);
    EXPECT_EQ(d.gpu_size, 0u);
    EXPECT_EQ(d.gpu_alignment, 1u);
}

TEST_F(stream2_allocator_test, stack_frees_out_of_order_pop_only_from_the_top)
{
    stream2_stack_allocator s;
    const stream2_allocator_desc d = desc("stack", 64 * ALLOCATOR_KIB, 64 * ALLOCATOR_KIB);
    ASSERT_TRUE(stream2_stack_allocator_setup(&s, &d));
    EXPECT_STREQ(s.name, "stack");
    EXPECT_EQ(s.kind(), STREAM2_ALLOCATOR_KIND_POOL);
    EXPECT_EQ(s.pools->second_pool(), &s.pools->second_storage);
    EXPECT_NE(s.pools->second_storage.flags & ALLOCATOR_FLAG_STREAMING, 0u);
    EXPECT_EQ(s.cpu_size(), 64 * ALLOCATOR_KIB);
    EXPECT_EQ(s.gpu_size(), 64 * ALLOCATOR_KIB);

    void* c[3] = {};
    void* g[3] = {};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(s.alloc(1000, 16, &c[i], 500, 16, &g[i], "d", "n", nullptr), STREAM2_ALLOC_PLACED);
        ASSERT_NE(c[i], nullptr);
        ASSERT_NE(g[i], nullptr);
        std::memset(c[i], i + 1, 1000);
        std::memset(g[i], i + 1, 500);
    }
    const stack_tops after_a{static_cast<uint64_t>(static_cast<uint8_t*>(c[0]) + 1000 - s.pools->base),
                             static_cast<uint64_t>(static_cast<uint8_t*>(g[0]) + 500 - s.pools->second_storage.base)};
    const stack_tops all = tops(s);

    s.free(c[1], g[1], "b");  // below the top: only marked
    EXPECT_EQ(tops(s).cpu, all.cpu);
    EXPECT_EQ(tops(s).gpu, all.gpu);
    EXPECT_EQ(s.count, 3);

    s.free(c[2], g[2], "c");  // pops C and then the freed B
    EXPECT_EQ(s.count, 1);
    EXPECT_EQ(tops(s).cpu, after_a.cpu);
    EXPECT_EQ(tops(s).gpu, after_a.gpu);
    EXPECT_EQ(static_cast<uint8_t*>(c[0])[999], 1);
    EXPECT_FALSE(s.is_empty());

    s.free(reinterpret_cast<void*>(0x1234), nullptr, "unknown");  // no such record: nothing
    EXPECT_EQ(s.count, 1);
    s.free(c[0], g[0], "a");
    EXPECT_TRUE(s.is_empty());
}

TEST_F(stream2_allocator_test, stack_refuses_a_seventeenth_allocation)
{
    stream2_stack_allocator s;
    const stream2_allocator_desc d = desc("stack", 64 * ALLOCATOR_KIB, 0);
    ASSERT_TRUE(stream2_stack_allocator_setup(&s, &d));
    void* c[STREAM2_STACK_RECORDS] = {};
    void* g = nullptr;
    for (int i = 0; i < STREAM2_STACK_RECORDS; ++i) {
        ASSERT_EQ(s.alloc(100, 4, &c[i], 0, 1, &g, "d", "n", nullptr), STREAM2_ALLOC_PLACED);
        std::memset(c[i], i, 100);
    }
    const uint64_t top = s.pools->top;
    EXPECT_FALSE(s.can_alloc(100, 4, 0, 1));

    // An unrecorded allocation would be overwritten once an older record
    // pops: it is not placed at all, and the pools do not move.
    void* extra = reinterpret_cast<void*>(1);
    EXPECT_EQ(s.alloc(100, 4, &extra, 0, 1, &g, "d", "n", nullptr), STREAM2_ALLOC_NOT_PLACED);
    EXPECT_EQ(extra, nullptr);
    EXPECT_EQ(s.pools->top, top);
    EXPECT_EQ(s.count, STREAM2_STACK_RECORDS);

    // Freeing the newest makes room again.
    s.free(c[STREAM2_STACK_RECORDS - 1], nullptr, "f");
    EXPECT_TRUE(s.can_alloc(100, 4, 0, 1));
    EXPECT_EQ(s.alloc(100, 4, &extra, 0, 1, &g, "d", "n", nullptr), STREAM2_ALLOC_PLACED);
    EXPECT_EQ(static_cast<uint8_t*>(c[0])[50], 0);
    EXPECT_EQ(static_cast<uint8_t*>(c[14])[50], 14);
}

TEST_F(stream2_allocator_test, stack_gives_back_half_an_allocation)
{
    // The GPU side is full while the CPU side has room: no placement, and the
    // CPU pool is where it was.
    stream2_stack_allocator s;
    const stream2_allocator_desc d = desc("stack", 64 * ALLOCATOR_KIB, 4 * ALLOCATOR_KIB);
    ASSERT_TRUE(stream2_stack_allocator_setup(&s, &d));
    void* c = nullptr;
    void* g = nullptr;
    EXPECT_EQ(s.alloc(100, 4, &c, 8 * ALLOCATOR_KIB, 16, &g, "d", "n", nullptr), STREAM2_ALLOC_FAILED);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(g, nullptr);
    EXPECT_EQ(s.pools->top, 0u);
    EXPECT_EQ(s.count, 0);
    EXPECT_TRUE(s.is_empty());
}

TEST_F(stream2_allocator_test, stack_lock_and_unlock_with_reset)
{
    stream2_stack_allocator s;
    const stream2_allocator_desc d = desc("stack", 64 * ALLOCATOR_KIB, 64 * ALLOCATOR_KIB);
    ASSERT_TRUE(stream2_stack_allocator_setup(&s, &d));
    void* c = nullptr;
    void* g = nullptr;
    ASSERT_EQ(s.alloc(100, 4, &c, 100, 4, &g, "d", "n", nullptr), STREAM2_ALLOC_PLACED);
    EXPECT_TRUE(s.lock());
    void* c2 = nullptr;
    EXPECT_EQ(s.alloc(100, 4, &c2, 0, 1, &g, "d", "n", nullptr), STREAM2_ALLOC_NOT_PLACED);
    EXPECT_FALSE(s.can_alloc(100, 4, 0, 1));
    s.free(c, g, "f");  // ignored while locked
    EXPECT_FALSE(s.is_empty());
    EXPECT_TRUE(s.unlock(false));
    EXPECT_FALSE(s.is_empty());
    s.lock();
    s.unlock(true);
    EXPECT_TRUE(s.is_empty());
    EXPECT_EQ(s.count, 0);
}

TEST_F(stream2_allocator_test, mempool_places_pairs_and_frees_by_its_flag)
{
    struct row {
        uint64_t release_on_free;
        int kind;
        bool empty_after_free;
    };
    const row rows[] = {
        {0, STREAM2_ALLOCATOR_KIND_POOL, false},
        {1, STREAM2_ALLOCATOR_KIND_MEMPOOL_RELEASE, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.release_on_free);
        stream2_mempool_allocator m;
        const stream2_allocator_desc d = desc("mempool", 8 * ALLOCATOR_KIB, 4 * ALLOCATOR_KIB);
        stream2_mempool_allocator_extra extra;
        extra.release_on_free = r.release_on_free;
        ASSERT_TRUE(stream2_mempool_allocator_setup(&m, &d, &extra));
        EXPECT_EQ(m.kind(), r.kind);

        void* c = nullptr;
        void* g = nullptr;
        ASSERT_EQ(m.alloc(1000, 64, &c, 2000, 256, &g, "d", "n", nullptr), STREAM2_ALLOC_PLACED);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 64, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(g) % 256, 0u);
        EXPECT_TRUE(m.pools->owns(c));
        EXPECT_TRUE(m.pools->second_storage.owns(g));
        void* ca = nullptr;
        void* ga = nullptr;
        m.addresses(c, &ca, g, &ga);
        EXPECT_EQ(ca, c);
        EXPECT_EQ(ga, g);

        uint64_t lc = 0;
        uint64_t lg = 0;
        m.largest_alloc(&lc, &lg);
        EXPECT_EQ(lc, 8 * ALLOCATOR_KIB - 1000);
        EXPECT_EQ(lg, 4 * ALLOCATOR_KIB - 2000);
        // The GPU pool is too small for the rest: nothing is taken.
        EXPECT_FALSE(m.can_alloc(100, 4, 4 * ALLOCATOR_KIB, 4));
        EXPECT_EQ(m.alloc(100, 4, &c, 4 * ALLOCATOR_KIB, 4, &g, "d", "n", nullptr), STREAM2_ALLOC_FAILED);
        EXPECT_EQ(c, nullptr);
        EXPECT_EQ(m.pools->top, 1000u);

        m.free(m.pools->base, m.pools->second_storage.base, "f");
        EXPECT_EQ(m.is_empty(), r.empty_after_free);

        // Locking locks the CPU pool as well; unlock with reset empties both.
        ASSERT_EQ(m.alloc(10, 4, &c, 0, 1, &g, "d", "n", nullptr), STREAM2_ALLOC_PLACED);
        EXPECT_EQ(g, nullptr);
        m.lock();
        EXPECT_EQ(m.pools->state, ALLOCATOR_STATE_LOCKED);
        EXPECT_EQ(m.alloc(10, 4, &c, 0, 1, &g, "d", "n", nullptr), STREAM2_ALLOC_NOT_PLACED);
        m.unlock(true);
        EXPECT_EQ(m.pools->state, ALLOCATOR_STATE_OPEN);
        EXPECT_TRUE(m.is_empty());
    }
}

TEST_F(stream2_allocator_test, mempool_over_caller_pools_leaves_them_to_the_caller)
{
    stream2_split_pool own;
    stream2_mempool_allocator m;
    const stream2_allocator_desc d = desc("coop", 8 * ALLOCATOR_KIB, 8 * ALLOCATOR_KIB);
    stream2_mempool_allocator_extra extra;
    extra.existing_pools = &own;
    ASSERT_TRUE(stream2_mempool_allocator_setup(&m, &d, &extra));
    EXPECT_EQ(m.pools, &own);
    EXPECT_EQ(own.base, cpu.base);
    EXPECT_EQ(own.second, &own.second_storage);
    EXPECT_EQ(own.second_storage.base, gpu.base);
    m.release();
    EXPECT_EQ(m.pools, nullptr);
    EXPECT_EQ(own.size, 8 * ALLOCATOR_KIB);  // still alive and set up
}

TEST_F(stream2_allocator_test, overlap_tests_use_closed_ranges)
{
    stream2_mempool_allocator m;
    const stream2_allocator_desc d = desc("mempool", 4 * ALLOCATOR_KIB, 0);
    ASSERT_TRUE(stream2_mempool_allocator_setup(&m, &d, nullptr));
    uint8_t* const b = cpu.base;
    struct row {
        uint8_t* start;
        uint8_t* end;
        bool overlaps;
    };
    const row rows[] = {
        {b - 100, b - 1, false},
        {b - 100, b, true},
        {b + 4 * ALLOCATOR_KIB, b + 5 * ALLOCATOR_KIB, true},  // base + size is inside the closed range
        {b + 4 * ALLOCATOR_KIB + 1, b + 5 * ALLOCATOR_KIB, false},
        {b + 10, b + 20, true},
    };
    for (const row& r : rows) {
        EXPECT_EQ(m.overlaps_cpu(r.start, r.end), r.overlaps) << (r.start - b);
    }
    EXPECT_FALSE(m.overlaps_gpu(gpu.base, gpu.base + 10));  // no GPU pool
    EXPECT_EQ(m.gpu_size(), 0u);
}

TEST_F(stream2_allocator_test, slot_allocator_chooses_the_first_fitting_class)
{
    stream2_slot_allocator s;
    const stream2_slot_class_desc classes[] = {{64 * ALLOCATOR_KIB, 0, 2},
                                               {256 * ALLOCATOR_KIB, 128 * ALLOCATOR_KIB, 1}};
    const stream2_allocator_desc d = desc("slots", 384 * ALLOCATOR_KIB, 128 * ALLOCATOR_KIB);
    ASSERT_TRUE(stream2_slot_allocator_setup(&s, &d, classes, 2));
    EXPECT_EQ(s.cpu_total, 384 * ALLOCATOR_KIB);
    EXPECT_EQ(s.gpu_total, 128 * ALLOCATOR_KIB);
    EXPECT_EQ(s.cpu_size(), 384 * ALLOCATOR_KIB);
    EXPECT_EQ(s.gpu_size(), 128 * ALLOCATOR_KIB);
    EXPECT_STREQ(s.classes[0].slots[1].pools.name, "slots_0_1 cpu");
    EXPECT_STREQ(s.classes[1].slots[0].pools.second_storage.name, "slots_1_0 gpu");
    EXPECT_EQ(s.classes[0].slots[0].pools.second, nullptr);  // class without GPU size

    struct step {
        uint64_t cpu;
        uint64_t gpu;
        int result;
        uint64_t slot_offset;  // of the CPU handle from the memory start, when placed
    };
    const step steps[] = {
        {100 * ALLOCATOR_KIB, 0, STREAM2_ALLOC_PLACED, 128 * ALLOCATOR_KIB},  // too large for class 0
        {100 * ALLOCATOR_KIB, 0, STREAM2_ALLOC_NOT_PLACED, 0},                // class 1 has no free slot
        {300 * ALLOCATOR_KIB, 0, STREAM2_ALLOC_FAILED, 0},                    // no class is large enough
        {10, 0, STREAM2_ALLOC_PLACED, 0},
        {10, 0, STREAM2_ALLOC_PLACED, 64 * ALLOCATOR_KIB},
        {10, 0, STREAM2_ALLOC_NOT_PLACED, 0},  // a fitting class is full: not a larger one
        {10, 1, STREAM2_ALLOC_NOT_PLACED, 0},  // GPU need skips class 0
    };
    for (const step& st : steps) {
        SCOPED_TRACE(st.cpu);
        void* c = reinterpret_cast<void*>(1);
        void* g = reinterpret_cast<void*>(1);
        ASSERT_EQ(s.alloc(st.cpu, 4, &c, st.gpu, 4, &g, "d", "n", nullptr), st.result);
        if (st.result == STREAM2_ALLOC_PLACED) {
            EXPECT_EQ(static_cast<uint8_t*>(c) - cpu.base, static_cast<ptrdiff_t>(st.slot_offset));
        } else {
            EXPECT_EQ(c, nullptr);
            EXPECT_EQ(g, nullptr);
        }
    }
    uint64_t lc = 0;
    uint64_t lg = 0;
    s.largest_alloc(&lc, &lg);
    EXPECT_EQ(lc, 256 * ALLOCATOR_KIB);
    EXPECT_EQ(lg, 128 * ALLOCATOR_KIB);

    // Freeing the big slot makes it placeable again, with its GPU part.
    EXPECT_FALSE(s.can_alloc(100 * ALLOCATOR_KIB, 4, 100 * ALLOCATOR_KIB, 4));
    s.free(cpu.base + 128 * ALLOCATOR_KIB, nullptr, "f");
    EXPECT_TRUE(s.can_alloc(100 * ALLOCATOR_KIB, 4, 100 * ALLOCATOR_KIB, 4));
    EXPECT_FALSE(s.can_alloc(100 * ALLOCATOR_KIB, 32, 100 * ALLOCATOR_KIB, 4));  // above the slot alignment
    void* c = nullptr;
    void* g = nullptr;
    ASSERT_EQ(s.alloc(100 * ALLOCATOR_KIB, 4, &c, 100 * ALLOCATOR_KIB, 4, &g, "d", "n", nullptr), STREAM2_ALLOC_PLACED);
    EXPECT_EQ(g, gpu.base);

    s.lock();
    s.free(c, g, "f");  // ignored while locked
    EXPECT_FALSE(s.can_alloc(10, 4, 0, 4));
    s.unlock(true);  // slots keep their data
    EXPECT_FALSE(s.is_empty());
    s.free(c, g, "f");
    s.free(cpu.base, nullptr, "f");
    s.free(cpu.base + 64 * ALLOCATOR_KIB, nullptr, "f");
    EXPECT_TRUE(s.is_empty());
}

TEST_F(stream2_allocator_test, slot_without_gpu_memory_refuses_a_gpu_part)
{
    // The class has a GPU size but the description brought no GPU memory:
    // the slot has no GPU pool, so a GPU part cannot be placed in it.
    stream2_slot_allocator s;
    const stream2_slot_class_desc classes[] = {{4 * ALLOCATOR_KIB, 4 * ALLOCATOR_KIB, 1}};
    stream2_allocator_desc d = desc("slots", 4 * ALLOCATOR_KIB, 0);
    ASSERT_TRUE(stream2_slot_allocator_setup(&s, &d, classes, 1));
    void* c = nullptr;
    void* g = nullptr;
    EXPECT_EQ(s.alloc(100, 4, &c, 100, 4, &g, "d", "n", nullptr), STREAM2_ALLOC_FAILED);
    EXPECT_EQ(c, nullptr);
    EXPECT_TRUE(s.is_empty());
    EXPECT_EQ(s.alloc(100, 4, &c, 0, 4, &g, "d", "n", nullptr), STREAM2_ALLOC_PLACED);
}

TEST_F(stream2_allocator_test, slot_holding_only_a_gpu_part_comes_back_on_free)
{
    // No CPU bytes: the CPU handle is the empty marker, shared by every such
    // allocation; the GPU handle tells which slot to give back.
    stream2_slot_allocator s;
    const stream2_slot_class_desc classes[] = {{4 * ALLOCATOR_KIB, 4 * ALLOCATOR_KIB, 2}};
    const stream2_allocator_desc d = desc("slots", 8 * ALLOCATOR_KIB, 8 * ALLOCATOR_KIB);
    ASSERT_TRUE(stream2_slot_allocator_setup(&s, &d, classes, 1));
    void* c[2] = {};
    void* g[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(s.alloc(0, 4, &c[i], 100, 4, &g[i], "d", "n", nullptr), STREAM2_ALLOC_PLACED);
        EXPECT_EQ(c[i], ALLOCATOR_EMPTY_ALLOC);
    }
    EXPECT_EQ(g[1], gpu.base + 4 * ALLOCATOR_KIB);
    s.free(c[1], g[1], "f");
    void* again = nullptr;
    void* again_gpu = nullptr;
    ASSERT_EQ(s.alloc(0, 4, &again, 100, 4, &again_gpu, "d", "n", nullptr), STREAM2_ALLOC_PLACED);
    EXPECT_EQ(again_gpu, g[1]);
    s.free(c[0], g[0], "f");
    s.free(again, again_gpu, "f");
    EXPECT_TRUE(s.is_empty());
}

TEST_F(stream2_allocator_test, slot_allocator_holds_no_slot_for_an_empty_request)
{
    // Neither part has bytes: both handles would be markers that name no
    // slot, so a slot taken for it could never be given back.
    stream2_slot_allocator s;
    const stream2_slot_class_desc classes[] = {{4 * ALLOCATOR_KIB, 0, 1}};
    const stream2_allocator_desc d = desc("slots", 4 * ALLOCATOR_KIB, 0);
    ASSERT_TRUE(stream2_slot_allocator_setup(&s, &d, classes, 1));
    for (int i = 0; i < 2; ++i) {
        void* c = nullptr;
        void* g = reinterpret_cast<void*>(1);
        ASSERT_EQ(s.alloc(0, 4, &c, 0, 4, &g, "d", "n", nullptr), STREAM2_ALLOC_PLACED);
        EXPECT_NE(c, nullptr);
        EXPECT_EQ(g, nullptr);
        s.free(c, g, "f");
        EXPECT_TRUE(s.is_empty());
    }
    void* c = nullptr;
    void* g = nullptr;
    EXPECT_EQ(s.alloc(100, 4, &c, 0, 4, &g, "d", "n", nullptr), STREAM2_ALLOC_PLACED);
    EXPECT_EQ(c, cpu.base);
}

TEST_F(stream2_allocator_test, slot_setup_checks_the_memory)
{
    const stream2_slot_class_desc classes[] = {{1000, 100, 3}};
    struct row {
        const char* what;
        uint64_t cpu_offset;
        uint64_t gpu_offset;
        uint64_t align;
        uint64_t cpu_size;
        uint64_t gpu_size;
        bool ok;
        uint64_t cpu_total;
    };
    // Alignment 16: CPU slots at 0, 1008, 2016 -> 3016 bytes; GPU at 0, 112, 224 -> 324.
    const row rows[] = {
        {"aligned", 0, 0, 16, 3016, 324, true, 3016},
        {"cpu start misaligned", 8, 0, 16, 3016, 324, false, 0},
        {"gpu start misaligned", 0, 8, 16, 3016, 324, false, 0},
        {"small alignments become 4", 4, 4, 1, 3000, 300, true, 3000},
        {"cpu block too small", 0, 0, 16, 3015, 324, false, 0},
        {"gpu block too small", 0, 0, 16, 3016, 323, false, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        stream2_slot_allocator s;
        stream2_allocator_desc d = desc("slots", r.cpu_size, r.gpu_size, r.align);
        d.cpu_memory = cpu.base + r.cpu_offset;
        d.gpu_memory = gpu.base + r.gpu_offset;
        EXPECT_EQ(stream2_slot_allocator_setup(&s, &d, classes, 1), r.ok);
        if (r.ok) {
            EXPECT_EQ(s.cpu_total, r.cpu_total);
            EXPECT_EQ(s.cpu_alignment, r.align < 5 ? 4u : r.align);
        }
    }
}

TEST_F(stream2_allocator_test, virtual_allocator_packs_both_parts_in_one_request)
{
    virtual_mempool pool(nullptr, "stream2 test pool", 256 * ALLOCATOR_KIB, 0, 16, false);
    ASSERT_NE(pool.base, nullptr);
    stream2_virtual_mempool_allocator v;
    const stream2_allocator_desc d = desc("virtual", 0, 0);
    ASSERT_TRUE(stream2_virtual_allocator_setup(&v, &d, &pool));
    EXPECT_EQ(pool.flags & (ALLOCATOR_FLAG_OWNER_BLOCK | ALLOCATOR_FLAG_STREAMING),
              ALLOCATOR_FLAG_OWNER_BLOCK | ALLOCATOR_FLAG_STREAMING);
    EXPECT_EQ(v.kind(), STREAM2_ALLOCATOR_KIND_VIRTUAL);
    EXPECT_EQ(v.cpu_size(), 256 * ALLOCATOR_KIB);
    EXPECT_EQ(v.gpu_size(), 0u);
    EXPECT_FALSE(v.overlaps_gpu(nullptr, reinterpret_cast<void*>(UINTPTR_MAX)));

    void* c = nullptr;
    void* g = nullptr;
    ASSERT_EQ(v.alloc(1000, 16, &c, 2000, 256, &g, "d", "n", nullptr), STREAM2_ALLOC_PLACED);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 256, 0u);  // the larger alignment
    EXPECT_EQ(static_cast<uint8_t*>(g) - static_cast<uint8_t*>(c), 1024);
    EXPECT_EQ(pool.base + pool.top, static_cast<uint8_t*>(c) + 1024 + 2000);
    std::memset(g, 7, 2000);

    EXPECT_FALSE(v.can_alloc(255 * ALLOCATOR_KIB, 16, 0, 1));
    EXPECT_TRUE(v.can_alloc(200 * ALLOCATOR_KIB, 16, 0, 1));
    ASSERT_EQ(v.alloc(10, 4, &c, 0, 1, &g, "d", "n", nullptr), STREAM2_ALLOC_PLACED);
    EXPECT_EQ(g, nullptr);
    v.lock();
    EXPECT_FALSE(v.can_alloc(10, 4, 0, 1));
    v.free(c, nullptr, "f");  // ignored while locked
    EXPECT_FALSE(v.is_empty());
    v.unlock(false);
    v.free(c, nullptr, "f");  // any free empties the pool
    EXPECT_TRUE(v.is_empty());
    EXPECT_EQ(v.alloc(300 * ALLOCATOR_KIB, 4, &c, 0, 1, &g, "d", "n", nullptr), STREAM2_ALLOC_FAILED);
    EXPECT_EQ(v.alloc(UINT64_MAX - 10, 4, &c, 100, 64, &g, "d", "n", nullptr), STREAM2_ALLOC_FAILED);
    v.release();
    EXPECT_EQ(v.pool, nullptr);
}

TEST(stream2_budgets, texture_and_mip_budgets)
{
    EXPECT_EQ(stream_texture_budget(), 199229440u);
    EXPECT_EQ(stream_mip_budget(), 738197504u);
}

}  // namespace
