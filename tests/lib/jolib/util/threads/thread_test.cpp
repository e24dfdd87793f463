#include "lib/jolib/util/threads/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/threads/thread_data.h"

namespace {

// The end hook of every table thread. When a gate is armed it blocks there,
// so a test can hold a thread between leaving the table and ending.
std::atomic<int> g_started{0};
std::atomic<int> g_ended{0};
std::atomic<os_event*> g_end_gate{nullptr};

void count_start()
{
    g_started.fetch_add(1);
}

void gated_end()
{
    if (os_event* gate = g_end_gate.load()) {
        gate->wait();
    }
    g_ended.fetch_add(1);
}

// The hooks are process-wide and only the first thread_table_init sets them.
class thread_table_environment : public ::testing::Environment {
public:
    void SetUp() override { thread_table_init(count_start, gated_end); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new thread_table_environment);

uint32_t return_arg(void* arg)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
}

// Waits on the os_event it is given, then returns 7.
uint32_t wait_then_seven(void* arg)
{
    static_cast<os_event*>(arg)->wait();
    return 7;
}

TEST(thread_table, full_table_refuses_then_recycles_the_entry_under_a_new_handle)
{
    std::vector<std::unique_ptr<os_event>> gates;
    std::vector<thread_handle> handles;
    for (uint32_t i = 0; i < THREAD_TABLE_SIZE; ++i) {
        gates.push_back(std::make_unique<os_event>(true, false));
        const thread_handle h = thread_create(wait_then_seven, gates.back().get(), 0, 0, "worker", 256 * 1024);
        ASSERT_NE(h, THREAD_HANDLE_NONE) << "thread " << i;
        handles.push_back(h);
    }
    os_event spare(true, false);
    EXPECT_EQ(thread_create(wait_then_seven, &spare, 0, 0, "one too many", 0), THREAD_HANDLE_NONE);

    uint32_t code = 0;
    EXPECT_FALSE(thread_exit_code(handles[5], &code)) << "still running";
    EXPECT_EQ(code, THREAD_CODE_UNKNOWN);
    EXPECT_NE(thread_get_os_handle(handles[5]), nullptr);

    gates[5]->set();
    thread_wait(handles[5]);  // 0, or "unknown" when it has already ended
    EXPECT_TRUE(thread_exit_code(handles[5], &code));
    EXPECT_EQ(code, 7u);

    const thread_handle reused = thread_create(wait_then_seven, &spare, 0, 0, "reused", 0);
    ASSERT_NE(reused, THREAD_HANDLE_NONE);
    EXPECT_EQ(reused & 0xFFFF, handles[5] & 0xFFFF) << "the freed entry is taken again";
    EXPECT_NE(reused, handles[5]);
    EXPECT_EQ((reused - handles[5]) % 0x10000, 0u);

    // The stale handle of the reused entry matches nothing.
    EXPECT_EQ(thread_wait(handles[5]), THREAD_CODE_UNKNOWN);
    EXPECT_FALSE(thread_close(handles[5]));
    EXPECT_EQ(thread_get_os_handle(handles[5]), nullptr);

    spare.set();
    thread_wait(reused);
    for (uint32_t i = 0; i < THREAD_TABLE_SIZE; ++i) {
        gates[i]->set();
        thread_wait(handles[i]);
    }
}

TEST(thread_table, exit_codes_of_the_last_64_threads_are_kept)
{
    std::vector<thread_handle> handles;
    for (uint32_t i = 0; i < THREAD_EXIT_RING_SIZE + 1; ++i) {
        const thread_handle h = thread_create(return_arg, reinterpret_cast<void*>(uintptr_t{1000 + i}), 0, 0, "x", 0);
        ASSERT_NE(h, THREAD_HANDLE_NONE);
        thread_wait(h);
        handles.push_back(h);
    }
    uint32_t code = 0;
    EXPECT_TRUE(thread_exit_code(handles[0], &code));
    EXPECT_EQ(code, THREAD_CODE_UNKNOWN) << "overwritten by the 65th";
    for (uint32_t i = 1; i < handles.size(); ++i) {
        EXPECT_TRUE(thread_exit_code(handles[i], &code));
        EXPECT_EQ(code, 1000 + i);
    }
    // Invalid handles never pick up the code 0 of an unused record.
    EXPECT_TRUE(thread_exit_code(THREAD_HANDLE_NONE, &code));
    EXPECT_EQ(code, THREAD_CODE_UNKNOWN);
    EXPECT_EQ(thread_wait(THREAD_HANDLE_NONE), THREAD_CODE_UNKNOWN);
    EXPECT_EQ(thread_wait(0x7FFF), THREAD_CODE_UNKNOWN) << "index beyond the table";
    EXPECT_TRUE(thread_exit_code(handles[3], nullptr));
}

TEST(thread_table, wait_returns_only_after_the_end_hook)
{
    os_event entry_gate(true, false);
    os_event end_gate(true, false);
    g_end_gate = &end_gate;
    const int ended_before = g_ended.load();
    const int started_before = g_started.load();

    const thread_handle h = thread_create(wait_then_seven, &entry_gate, 0, 0, "gated", 0);
    ASSERT_NE(h, THREAD_HANDLE_NONE);
    std::atomic<uint32_t> wait_result{1};
    std::atomic<bool> returned{false};
    std::atomic<bool> hook_done_at_return{false};
    std::thread waiter([&] {
        wait_result = thread_wait(h);
        hook_done_at_return = g_ended.load() > ended_before;
        returned = true;
    });
    os_sleep_ms(20);  // lets the waiter start waiting while the thread is live
    entry_gate.set();

    // The thread leaves the table (its exit code is in the ring) and then
    // blocks in its end hook; the waiter must still be waiting.
    uint32_t code = 0;
    while (!thread_exit_code(h, &code)) {
        thread_yield();
    }
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(thread_wait(h), THREAD_CODE_UNKNOWN) << "a wait that starts after the thread left returns at once";
    EXPECT_FALSE(returned.load());
    end_gate.set();
    waiter.join();
    g_end_gate = nullptr;
    EXPECT_EQ(wait_result.load(), 0u);
    EXPECT_TRUE(hook_done_at_return.load());
    EXPECT_EQ(g_started.load(), started_before + 1);
}

TEST(thread_table, closing_gives_up_the_os_handle_and_the_thread_runs_on)
{
    os_event gate(true, false);
    const thread_handle h = thread_create(wait_then_seven, &gate, 0, 1, "closed", 0);
    ASSERT_NE(h, THREAD_HANDLE_NONE);
    EXPECT_TRUE(thread_close(h));
    EXPECT_FALSE(thread_close(h)) << "no OS handle left";
    EXPECT_EQ(thread_get_os_handle(h), nullptr);
    std::thread opener([&] {
        os_sleep_ms(20);  // lets the main thread start waiting first
        gate.set();
    });
    EXPECT_EQ(thread_wait(h), 0u) << "a closed thread can still be waited for";
    opener.join();
    uint32_t code = 0;
    EXPECT_TRUE(thread_exit_code(h, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(thread_create(nullptr, nullptr, 0, 0, "no entry", 0), THREAD_HANDLE_NONE);
}

TEST(thread_table, new_threads_start_with_empty_thread_data_and_are_known)
{
    struct seen {
        bool known;
        bool empty;
    } s{};
    const thread_handle h = thread_create(
        [](void* p) -> uint32_t {
            const thread_local_data& d = thread_data();
            bool empty = d.scratch_pool == nullptr && d.alloc_hook == nullptr && d.release_hook == nullptr;
            for (uint32_t c : d.lock_counters) {
                empty = empty && c == 0;
            }
            *static_cast<seen*>(p) = seen{d.known, empty};
            return 0;
        },
        &s, 0, 0, "fresh", 0);
    ASSERT_NE(h, THREAD_HANDLE_NONE);
    thread_wait(h);
    EXPECT_TRUE(s.known);
    EXPECT_TRUE(s.empty);
}

TEST(core_table, places_threads_by_role)
{
    core_record cores[CORE_TABLE_SIZE];
    core_table_defaults(cores);
    struct {
        uint32_t role;
        int32_t core;
    } const cases[] = {
        {0x2000, 0}, {0x0800, 5},  {0x0800, 6},  {0x0800, -1},  // exclusive: one thread per role and core
        {0x0400, 5}, {0x0400, 6},  {0x0400, -1},                // another role shares those cores
        {0x1000, 1}, {0x1000, 1},                               // not exclusive: any number
        {0x0200, 4}, {0x0200, -1}, {0x0008, 2},  {0x0010, 7},  {0x0040, 3}, {0x4000, -1}, {0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(core_table_choose(cores, c.role), c.core) << std::hex << "role 0x" << c.role;
    }
    EXPECT_EQ(cores[5].taken_roles, 0x0C00u);
}

TEST(core_table, pick_core_answers_a_mask_and_keeps_exclusive_roles)
{
    // The process-wide table: only this test uses the render thread's role.
    EXPECT_EQ(thread_pick_core(0x0200), 1u << 4);
    EXPECT_EQ(thread_pick_core(0x0200), 0u) << "core 4 already has its render thread";
    EXPECT_EQ(thread_pick_core(0x0001), 1u << 1);
    EXPECT_EQ(thread_pick_core(0), 0u);
    thread_pin_to_core(nullptr, 0x0001);  // no thread: nothing to place, no crash
}

TEST(scratch_pools, set_for_the_thread_and_listed_up_to_sixteen)
{
    // Pools of other threads may already be listed; fill the list and see
    // the registration beyond it refused while the thread still gets its pool.
    std::vector<std::unique_ptr<mempool>> pools;
    mempool* listed = nullptr;
    bool refused = false;
    for (uint32_t i = 0; i <= THREAD_SCRATCH_POOL_MAX && !refused; ++i) {
        pools.push_back(std::make_unique<mempool>("scratch"));
        refused = !thread_set_scratch_pool(pools.back().get());
        EXPECT_EQ(thread_data().scratch_pool, pools.back().get());
        if (!refused && !listed) {
            listed = pools.back().get();
        }
    }
    EXPECT_TRUE(refused);
    EXPECT_LE(pools.size(), THREAD_SCRATCH_POOL_MAX + 1);
    if (listed) {
        EXPECT_TRUE(thread_set_scratch_pool(listed)) << "a listed pool is not listed twice";
    }
    thread_set_scratch_pool(nullptr);
    EXPECT_EQ(thread_data().scratch_pool, nullptr);
}

}  // namespace
