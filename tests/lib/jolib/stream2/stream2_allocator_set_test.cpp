// The allocator table, the streaming window and allocator sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/jolib/stream2/stream2_allocator.h"
#include "platform/os/os.h"
#include "support/reserved_block.h"

namespace {

constexpr uint64_t KiB = 1024;

class stream2_allocator_set_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(cpu.base, nullptr);
        ASSERT_NE(gpu.base, nullptr);
        stream2_window_set(cpu.base, 64 * KiB, gpu.base, 64 * KiB, &window_records);
    }
    void TearDown() override { stream2_allocators_shutdown(); }

    // Places a mempool allocator (release on free) at the window's next free
    // addresses, registers it and adds it to the set being built.
    stream2_allocator* place(stream2_mempool_allocator* a, uint32_t index, const char* name, uint64_t cpu_bytes,
                             uint64_t gpu_bytes)
    {
        stream2_allocator_desc d;
        stream2_allocator_desc_init(&d);
        if (!stream2_window_place(&d, cpu_bytes, 16, gpu_bytes, 16)) {
            return nullptr;
        }
        d.index = index;
        d.name = name;
        stream2_mempool_allocator_extra extra;
        extra.release_on_free = 1;
        if (!stream2_mempool_allocator_setup(a, &d, &extra)) {
            return nullptr;
        }
        return stream2_allocator_register(a, &d);
    }

    // Larger than the window, so that allocators the window refuses still
    // lie in memory of the test's own.
    reserved_block cpu{128 * KiB};
    reserved_block gpu{128 * KiB};
    fixed_mempool<16 * KiB> window_records{"window records", 16};
    fixed_mempool<16 * KiB> other_records{"other records", 16};
};

bool set_holds(const stream2_allocator_set* set, const stream2_allocator* a)
{
    for (uint16_t i = 0; i < set->count; ++i) {
        if (set->items[i] == a) {
            return true;
        }
    }
    return false;
}

TEST_F(stream2_allocator_set_test, table_lookups_and_refused_registrations)
{
    stream2_mempool_allocator a;
    stream2_allocator_desc d;
    stream2_allocator_desc_init(&d);
    d.index = 3;
    d.name = "Vehicle slots";
    d.source_allocator = &other_records;
    ASSERT_TRUE(stream2_mempool_allocator_setup(&a, &d, nullptr));
    EXPECT_EQ(stream2_allocator_register(&a, &d), &a);

    EXPECT_EQ(stream2_allocator_from_index(3), &a);
    EXPECT_EQ(stream2_allocator_from_index(0), nullptr);
    EXPECT_EQ(stream2_allocator_from_index(255), nullptr);
    EXPECT_EQ(stream2_allocator_from_index(100000), nullptr);
    EXPECT_EQ(stream2_allocator_index_by_name("VEHICLE SLOTS"), 3u);
    EXPECT_EQ(stream2_allocator_index_by_name("Vehicle slot"), 0u);
    EXPECT_EQ(stream2_allocator_index_by_name(nullptr), 0u);

    uint8_t block[64];
    struct row {
        const char* what;
        uint32_t index;
        bool source;
        void* cpu_memory;
        void* gpu_memory;
        uint64_t gpu_size;
    };
    const row rows[] = {
        {"GPU memory is the CPU memory", 5, true, block, block, 16},
        {"no source allocator", 5, false, block, nullptr, 0},
        {"index of the set under construction", 255, true, block, nullptr, 0},
        {"index past the table", 300, true, block, nullptr, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        stream2_mempool_allocator b;
        stream2_allocator_desc e = d;
        e.index = r.index;
        e.source_allocator = r.source ? &other_records : nullptr;
        e.cpu_memory = r.cpu_memory;
        e.gpu_memory = r.gpu_memory;
        e.gpu_size = r.gpu_size;
        EXPECT_EQ(stream2_allocator_register(&b, &e), nullptr);
        EXPECT_EQ(stream2_allocator_from_index(5), nullptr);
    }

    // Names keep 63 characters.
    const std::string long_name(100, 'x');
    stream2_allocator_set_name(&a, long_name.c_str());
    EXPECT_EQ(std::string(a.name), long_name.substr(0, 63));
}

TEST_F(stream2_allocator_set_test, window_placement_and_set_membership_checks)
{
    stream2_allocator_desc d;
    stream2_allocator_desc_init(&d);
    EXPECT_FALSE(stream2_window_place(&d, 1024, 16, 0, 16));  // no set being built
    ASSERT_TRUE(stream2_set_begin(4));
    EXPECT_FALSE(stream2_set_begin(4));  // one at a time

    stream2_mempool_allocator first;
    ASSERT_EQ(place(&first, 1, "first", 1000, 2000), &first);
    EXPECT_EQ(first.pools->base, cpu.base);
    EXPECT_EQ(first.pools->second_storage.base, gpu.base);

    // Placed after the first, each side raised to its alignment.
    stream2_allocator_desc next;
    stream2_allocator_desc_init(&next);
    ASSERT_TRUE(stream2_window_place(&next, 512, 4096, 256, 64));
    EXPECT_EQ(next.cpu_memory, cpu.base + 4096);
    EXPECT_EQ(next.gpu_memory, gpu.base + 2048);
    EXPECT_EQ(next.source_allocator, &window_records);
    EXPECT_EQ(next.add_to_set, 1);
    EXPECT_EQ(next.check_window, 1);

    // Allocators that the window refuses: they are registered all the same.
    uint8_t outside[4096];
    struct row {
        const char* what;
        void* cpu_memory;
        uint64_t cpu_size;
        void* gpu_memory;
        uint64_t gpu_size;
    };
    const row rows[] = {
        {"outside the window", outside, 1024, nullptr, 0},
        {"over the CPU bytes already used", cpu.base + 500, 1024, nullptr, 0},
        {"over the GPU bytes already used", cpu.base + 8192, 1024, gpu.base + 1000, 1024},
        {"more GPU than the window has left", cpu.base + 8192, 1024, gpu.base + 4096, 63 * KiB},
    };
    uint32_t index = 10;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        stream2_stack_allocator s;
        stream2_allocator_desc e;
        stream2_allocator_desc_init(&e);
        e.index = index;
        e.name = r.what;
        e.source_allocator = &other_records;
        e.add_to_set = 1;
        e.check_window = 1;
        e.cpu_memory = r.cpu_memory;
        e.cpu_size = r.cpu_size;
        e.gpu_memory = r.gpu_memory;
        e.gpu_size = r.gpu_size;
        ASSERT_TRUE(stream2_stack_allocator_setup(&s, &e));
        EXPECT_EQ(stream2_allocator_register(&s, &e), &s);
        EXPECT_EQ(stream2_allocator_from_index(index), &s);
        EXPECT_FALSE(stream2_set_add(&s, true));
        ++index;
    }

    stream2_mempool_allocator second;
    stream2_mempool_allocator third;
    stream2_mempool_allocator fourth;
    stream2_mempool_allocator fifth;
    ASSERT_EQ(place(&second, 2, "second", 1024, 0), &second);
    ASSERT_EQ(place(&third, 3, "third", 1024, 1024), &third);
    ASSERT_EQ(place(&fourth, 4, "fourth", 1024, 0), &fourth);
    ASSERT_EQ(place(&fifth, 5, "fifth", 1024, 0), &fifth);  // the set is full: table only
    EXPECT_EQ(stream2_allocator_from_index(5), &fifth);

    stream2_allocator_set* const set = stream2_set_end();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->count, 4);
    EXPECT_TRUE(set_holds(set, &first));
    EXPECT_TRUE(set_holds(set, &fourth));
    EXPECT_FALSE(set_holds(set, &fifth));
    EXPECT_EQ(stream2_set_is_active(set), 0);
    EXPECT_EQ(stream2_set_end(), nullptr);
    EXPECT_FALSE(stream2_set_add(&fifth, false));  // no set being built

    // The window cannot move while a set is built; once cleared, no set can
    // be begun.
    stream2_window_clear();
    EXPECT_FALSE(stream2_set_begin(2));
}

TEST_F(stream2_allocator_set_test, every_busy_locked_shared_allocator_keeps_its_data)
{
    // More busy, locked allocators shared by two sets than activation keeps
    // a list of: none of them may be emptied.
    constexpr int n = 11;
    stream2_mempool_allocator shared[n];
    ASSERT_TRUE(stream2_set_begin(n));
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(place(&shared[i], static_cast<uint32_t>(10 + i), "shared", 1024, 0), &shared[i]);
    }
    stream2_allocator_set* const s1 = stream2_set_end();
    ASSERT_TRUE(stream2_set_begin(n));
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(stream2_set_add(&shared[i], false));
    }
    stream2_allocator_set* const s2 = stream2_set_end();
    ASSERT_TRUE(s1 != nullptr && s2 != nullptr);

    ASSERT_TRUE(stream2_allocator_set_activate(s1));
    uint8_t* data[n] = {};
    for (int i = 0; i < n; ++i) {
        void* g = nullptr;
        void* c = nullptr;
        ASSERT_EQ(shared[i].alloc(100, 16, &c, 0, 1, &g, "d", "n", nullptr), STREAM2_ALLOC_PLACED);
        data[i] = static_cast<uint8_t*>(c);
        std::memset(data[i], 0x40 + i, 100);
        shared[i].lock();
    }
    ASSERT_TRUE(stream2_allocator_set_activate(s2));
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(shared[i].is_empty());
        EXPECT_NE(shared[i].locked, 0);
        EXPECT_EQ(data[i][99], 0x40 + i);
    }
}

// Three sets over one window: S1 {shared, a}, S2 {b, shared}, S3 {c}.
class stream2_activation_test : public stream2_allocator_set_test {
protected:
    void SetUp() override
    {
        stream2_allocator_set_test::SetUp();
        ASSERT_TRUE(stream2_set_begin(2));
        ASSERT_EQ(place(&shared, 4, "shared", 4 * KiB, 4 * KiB), &shared);
        ASSERT_EQ(place(&a, 1, "a", 4 * KiB, 0), &a);
        s1 = stream2_set_end();
        ASSERT_TRUE(stream2_set_begin(2));
        ASSERT_EQ(place(&b, 2, "b", 4 * KiB, 4 * KiB), &b);
        ASSERT_TRUE(stream2_set_add(stream2_allocator_from_index(4), false));
        s2 = stream2_set_end();
        ASSERT_TRUE(stream2_set_begin(1));
        ASSERT_EQ(place(&c, 3, "c", 8 * KiB, 0), &c);
        s3 = stream2_set_end();
        ASSERT_TRUE(s1 != nullptr && s2 != nullptr && s3 != nullptr);
        ASSERT_EQ(s2->count, 2);
        // The sets overlay the window: each starts at its base.
        EXPECT_EQ(b.pools->base, cpu.base);
        EXPECT_EQ(c.pools->base, cpu.base);
    }

    void* fill(stream2_mempool_allocator* m, uint8_t value)
    {
        void* p = nullptr;
        void* g = nullptr;
        if (m->alloc(100, 16, &p, 0, 1, &g, "d", "n", nullptr) != STREAM2_ALLOC_PLACED) {
            return nullptr;
        }
        std::memset(p, value, 100);
        return p;
    }

    std::string lock_states() const
    {
        std::string out;
        for (const stream2_mempool_allocator* m : {&shared, &a, &b, &c}) {
            out += m->locked != 0 ? 'L' : '-';
        }
        return out;
    }

    stream2_mempool_allocator shared;
    stream2_mempool_allocator a;
    stream2_mempool_allocator b;
    stream2_mempool_allocator c;
    stream2_allocator_set* s1 = nullptr;
    stream2_allocator_set* s2 = nullptr;
    stream2_allocator_set* s3 = nullptr;
};

TEST_F(stream2_activation_test, activation_locks_the_empty_allocators_of_other_sets)
{
    ASSERT_TRUE(stream2_allocator_set_activate(s1));
    EXPECT_EQ(lock_states(), "--LL");  // shared, a, b, c
    EXPECT_EQ(stream2_set_is_active(s1), 1);
    EXPECT_EQ(stream2_set_is_active(s3), 0);
    void* c_data = nullptr;
    void* g = nullptr;
    EXPECT_EQ(c.alloc(100, 16, &c_data, 0, 1, &g, "d", "n", nullptr), STREAM2_ALLOC_NOT_PLACED);

    // S3 reuses the memory of S1: its locked allocator opens with a reset.
    ASSERT_TRUE(stream2_allocator_set_activate(s3));
    EXPECT_EQ(lock_states(), "LLL-");
    EXPECT_EQ(stream2_set_is_active(s1), 0);
    EXPECT_EQ(stream2_set_is_active(s3), 1);
    EXPECT_NE(fill(&c, 3), nullptr);
}

TEST_F(stream2_activation_test, refused_activation_changes_no_lock)
{
    ASSERT_TRUE(stream2_allocator_set_activate(s1));
    void* const a_data = fill(&a, 0xA1);
    ASSERT_NE(a_data, nullptr);

    // S1 is visited first: its empty "shared" must not be locked on the way
    // to the busy "a" that S3 does not hold.
    for (stream2_allocator_set* set : {s3, s2}) {
        EXPECT_FALSE(stream2_allocator_set_covers_others(set));
        EXPECT_FALSE(stream2_allocator_set_activate(set));
        EXPECT_EQ(lock_states(), "--LL");
        EXPECT_EQ(stream2_set_is_active(s1), 1);
    }
    EXPECT_TRUE(stream2_allocator_set_covers_others(s1));
    EXPECT_EQ(static_cast<uint8_t*>(a_data)[99], 0xA1);
}

TEST_F(stream2_activation_test, busy_shared_allocator_keeps_its_data_and_lock)
{
    ASSERT_TRUE(stream2_allocator_set_activate(s1));
    void* const a_data = fill(&a, 0xA1);
    void* const shared_data = fill(&shared, 0x5A);
    ASSERT_TRUE(a_data != nullptr && shared_data != nullptr);
    a.free(a_data, nullptr, "a");
    ASSERT_TRUE(a.is_empty());

    // S2 holds the busy shared allocator: activation passes and keeps it.
    EXPECT_TRUE(stream2_allocator_set_covers_others(s2));
    ASSERT_TRUE(stream2_allocator_set_activate(s2));
    EXPECT_EQ(lock_states(), "-L-L");
    EXPECT_EQ(static_cast<uint8_t*>(shared_data)[0], 0x5A);

    // Locked while busy, it is neither reset nor opened by going back to S1.
    shared.lock();
    ASSERT_TRUE(stream2_allocator_set_activate(s1));
    EXPECT_EQ(lock_states(), "L-LL");
    EXPECT_FALSE(shared.is_empty());
    EXPECT_EQ(static_cast<uint8_t*>(shared_data)[99], 0x5A);
}

TEST_F(stream2_activation_test, a_new_window_forgets_the_finished_sets)
{
    ASSERT_TRUE(stream2_allocator_set_activate(s1));
    ASSERT_NE(fill(&a, 1), nullptr);
    stream2_window_set(cpu.base + 32 * KiB, 32 * KiB, gpu.base + 32 * KiB, 32 * KiB, &window_records);
    ASSERT_TRUE(stream2_set_begin(1));
    stream2_mempool_allocator d;
    ASSERT_EQ(place(&d, 7, "d", 1024, 0), &d);
    EXPECT_EQ(d.pools->base, cpu.base + 32 * KiB);
    stream2_window_set(cpu.base, 1, gpu.base, 1, &window_records);  // ignored while building
    stream2_allocator_set* const t = stream2_set_end();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(stream2_allocator_set_activate(t));  // "a" belongs to a forgotten set
    EXPECT_EQ(a.locked, 0);
}

}  // namespace
