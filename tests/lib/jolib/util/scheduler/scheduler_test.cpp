#include "lib/jolib/util/scheduler/scheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "lib/jolib/util/threads/thread_data.h"
#include "platform/os/os.h"

namespace {

class thread_table_environment : public ::testing::Environment {
public:
    void SetUp() override { thread_table_init(nullptr, nullptr); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new thread_table_environment);

constexpr uint32_t ROLES[SCHEDULER_GROUP_COUNT] = {SCHEDULER_ROLE_GROUP_0, SCHEDULER_ROLE_GROUP_1,
                                                   SCHEDULER_ROLE_GROUP_2};

// Each test starts the workers over a fresh block and stops them again.
class scheduler_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        block = std::make_unique<uint8_t[]>(scheduler_memory_needed());
        pool.init(block.get(), scheduler_memory_needed(), "scheduler test", 16, 0);
        ASSERT_TRUE(scheduler_start(&pool));
    }
    void TearDown() override { scheduler_stop(); }

    std::unique_ptr<uint8_t[]> block;
    mempool pool{"scheduler test"};
};

void count_job(void* counter, void*)
{
    static_cast<std::atomic<int>*>(counter)->fetch_add(1);
}

// Waits (bounded) until the gate opens; counts the jobs that got in.
struct gate {
    std::atomic<bool> open{false};
    std::atomic<int> entered{0};
};

void gated_job(void* arg, void*)
{
    gate& g = *static_cast<gate*>(arg);
    g.entered.fetch_add(1);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!g.open.load() && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
    }
}

struct job_record {
    os_critical_section lock;
    std::set<uint64_t> threads;
    int ran = 0;
    int without_scratch_pool = 0;
};

void record_job(void* arg, void* expected_value)
{
    job_record& r = *static_cast<job_record*>(arg);
    mempool* const scratch = thread_data().scratch_pool;
    const bool scratch_ok = scratch != nullptr && std::strcmp(scratch->name, "Scheduler Thread Scratch Pool") == 0 &&
                            scratch->alloc(64) != nullptr;
    if (scratch_ok) {
        scratch->release_all();
    }
    os_critical_section_scope g(r.lock);
    r.threads.insert(os_thread_current_id());
    r.ran += expected_value == &r ? 1 : 0;
    r.without_scratch_pool += scratch_ok ? 0 : 1;
}

TEST_F(scheduler_test, every_group_runs_a_full_batch_on_its_own_two_workers)
{
    job_record records[SCHEDULER_GROUP_COUNT];
    scheduler_job_list* lists[SCHEDULER_GROUP_COUNT];
    for (uint32_t g = 0; g < SCHEDULER_GROUP_COUNT; ++g) {
        lists[g] = scheduler_get_list(ROLES[g]);
        ASSERT_NE(lists[g], nullptr);
        for (uint32_t i = 0; i < SCHEDULER_JOBS_PER_LIST; ++i) {
            ASSERT_TRUE(scheduler_queue_job(record_job, &records[g], &records[g], lists[g]));
        }
    }
    for (uint32_t g = 0; g < SCHEDULER_GROUP_COUNT; ++g) {
        EXPECT_TRUE(scheduler_wait_list(&lists[g]));
        EXPECT_EQ(lists[g], nullptr);
    }
    std::set<uint64_t> all_threads;
    for (uint32_t g = 0; g < SCHEDULER_GROUP_COUNT; ++g) {
        EXPECT_EQ(records[g].ran, static_cast<int>(SCHEDULER_JOBS_PER_LIST)) << "group " << g;
        EXPECT_EQ(records[g].without_scratch_pool, 0) << "group " << g;
        EXPECT_GE(records[g].threads.size(), 1u);
        EXPECT_LE(records[g].threads.size(), SCHEDULER_WORKERS_PER_GROUP);
        EXPECT_EQ(records[g].threads.count(os_thread_current_id()), 0u);
        all_threads.insert(records[g].threads.begin(), records[g].threads.end());
    }
    // No worker serves two groups.
    size_t per_group_total = 0;
    for (const job_record& r : records) {
        per_group_total += r.threads.size();
    }
    EXPECT_EQ(all_threads.size(), per_group_total);
}

// Two jobs that each wait for the other to have started: this finishes only
// when both workers of the group run at once.
TEST_F(scheduler_test, both_workers_of_a_group_run_at_once)
{
    for (const uint32_t role : ROLES) {
        struct barrier {
            std::atomic<int> arrived{0};
            std::atomic<int> met{0};
        } b;
        auto meet = [](void* arg, void*) {
            barrier& bb = *static_cast<barrier*>(arg);
            bb.arrived.fetch_add(1);
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (bb.arrived.load() < 2 && std::chrono::steady_clock::now() < limit) {
                std::this_thread::yield();
            }
            if (bb.arrived.load() >= 2) {
                bb.met.fetch_add(1);
            }
        };
        scheduler_job_list* list = scheduler_get_list(role);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(scheduler_queue_job(meet, &b, nullptr, list));
        ASSERT_TRUE(scheduler_queue_job(meet, &b, nullptr, list));
        ASSERT_TRUE(scheduler_wait_list(&list));
        EXPECT_EQ(b.met.load(), 2) << "role " << role;
    }
}

TEST_F(scheduler_test, a_list_holds_200_unfinished_jobs_and_refuses_the_next)
{
    gate g;
    scheduler_job_list* list = scheduler_get_list(SCHEDULER_ROLE_GROUP_1);
    ASSERT_NE(list, nullptr);
    for (uint32_t i = 0; i < SCHEDULER_JOBS_PER_LIST; ++i) {
        ASSERT_TRUE(scheduler_queue_job(gated_job, &g, nullptr, list)) << i;
    }
    EXPECT_FALSE(scheduler_queue_job(gated_job, &g, nullptr, list));
    g.open.store(true);
    EXPECT_TRUE(scheduler_wait_list(&list));
    EXPECT_EQ(g.entered.load(), static_cast<int>(SCHEDULER_JOBS_PER_LIST));
}

TEST_F(scheduler_test, finished_jobs_free_their_slots_for_new_ones_before_the_wait)
{
    std::atomic<int> counter{0};
    scheduler_job_list* list = scheduler_get_list(SCHEDULER_ROLE_GROUP_2);
    ASSERT_NE(list, nullptr);
    for (uint32_t i = 0; i < SCHEDULER_JOBS_PER_LIST; ++i) {
        ASSERT_TRUE(scheduler_queue_job(count_job, &counter, nullptr, list));
    }
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (counter.load() < static_cast<int>(SCHEDULER_JOBS_PER_LIST) && std::chrono::steady_clock::now() < limit) {
        std::this_thread::yield();
    }
    ASSERT_EQ(counter.load(), static_cast<int>(SCHEDULER_JOBS_PER_LIST));
    // Every slot is done now but not yet freed by a wait: they are reused.
    for (uint32_t i = 0; i < 10; ++i) {
        ASSERT_TRUE(scheduler_queue_job(count_job, &counter, nullptr, list));
    }
    EXPECT_TRUE(scheduler_wait_list(&list));
    EXPECT_EQ(counter.load(), static_cast<int>(SCHEDULER_JOBS_PER_LIST) + 10);
}

TEST_F(scheduler_test, lists_run_out_per_group_and_come_back_after_the_wait)
{
    scheduler_job_list* lists[SCHEDULER_LISTS_PER_GROUP];
    for (auto& l : lists) {
        l = scheduler_get_list(SCHEDULER_ROLE_GROUP_2);
        ASSERT_NE(l, nullptr);
    }
    EXPECT_EQ(scheduler_get_list(SCHEDULER_ROLE_GROUP_2), nullptr);
    scheduler_job_list* other = scheduler_get_list(SCHEDULER_ROLE_GROUP_0);
    EXPECT_NE(other, nullptr);
    EXPECT_TRUE(scheduler_wait_list(&other));
    // An empty list is given back at once.
    EXPECT_TRUE(scheduler_wait_list(&lists[3]));
    EXPECT_EQ(lists[3], nullptr);
    lists[3] = scheduler_get_list(SCHEDULER_ROLE_GROUP_2);
    EXPECT_NE(lists[3], nullptr);
    for (auto& l : lists) {
        EXPECT_TRUE(scheduler_wait_list(&l));
    }
}

TEST_F(scheduler_test, bad_arguments_are_refused)
{
    for (const uint32_t role : {0u, 0x1u, 0x2000u, 0x0C00u}) {
        EXPECT_EQ(scheduler_get_list(role), nullptr) << role;
    }
    scheduler_job_list* none = nullptr;
    EXPECT_FALSE(scheduler_wait_list(&none));
    EXPECT_FALSE(scheduler_wait_list(nullptr));
    std::atomic<int> counter{0};
    EXPECT_FALSE(scheduler_queue_job(count_job, &counter, nullptr, nullptr));
    // A list that was given back no longer takes jobs.
    scheduler_job_list* list = scheduler_get_list(SCHEDULER_ROLE_GROUP_0);
    scheduler_job_list* const kept = list;
    ASSERT_TRUE(scheduler_wait_list(&list));
    EXPECT_FALSE(scheduler_queue_job(count_job, &counter, nullptr, kept));
}

// The documented nesting: jobs on both workers of group 0 each hand work to
// group 2 and wait for it there.
struct nested_work {
    std::atomic<int> inner{0};
    std::atomic<int> outer{0};
};

void nested_outer_job(void* arg, void*)
{
    nested_work& w = *static_cast<nested_work*>(arg);
    scheduler_job_list* list = scheduler_get_list(SCHEDULER_ROLE_GROUP_2);
    if (list == nullptr) {
        return;
    }
    for (int i = 0; i < 20; ++i) {
        scheduler_queue_job(count_job, &w.inner, nullptr, list);
    }
    if (scheduler_wait_list(&list)) {
        w.outer.fetch_add(1);
    }
}

TEST_F(scheduler_test, jobs_may_wait_on_another_groups_lists)
{
    nested_work w;
    scheduler_job_list* list = scheduler_get_list(SCHEDULER_ROLE_GROUP_0);
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(scheduler_queue_job(nested_outer_job, &w, nullptr, list));
    }
    EXPECT_TRUE(scheduler_wait_list(&list));
    EXPECT_EQ(w.outer.load(), 8);
    EXPECT_EQ(w.inner.load(), 8 * 20);
}

TEST(scheduler_lifecycle, start_and_stop_are_idempotent_and_restartable)
{
    EXPECT_EQ(scheduler_memory_needed(), 0x180000u);
    auto block = std::make_unique<uint8_t[]>(2 * scheduler_memory_needed());
    mempool pool(block.get(), 2 * scheduler_memory_needed(), "scheduler test", 16, 0);

    scheduler_stop();  // not started: nothing to do
    EXPECT_FALSE(scheduler_is_started());
    ASSERT_TRUE(scheduler_start(&pool));
    EXPECT_EQ(pool.used_bytes(), scheduler_memory_needed());
    ASSERT_TRUE(scheduler_start(&pool));  // no second set of workers
    EXPECT_EQ(pool.used_bytes(), scheduler_memory_needed());
    scheduler_stop();
    scheduler_stop();
    EXPECT_FALSE(scheduler_is_started());

    // Queued while stopped, the job waits for the next start.
    std::atomic<int> counter{0};
    scheduler_job_list* list = scheduler_get_list(SCHEDULER_ROLE_GROUP_1);
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(scheduler_queue_job(count_job, &counter, nullptr, list));
    pool.release_all();
    ASSERT_TRUE(scheduler_start(&pool));
    EXPECT_TRUE(scheduler_wait_list(&list));
    EXPECT_EQ(counter.load(), 1);
    scheduler_stop();
}

}  // namespace
