// Physics memory: the worker records filled by jobs pinned to the two
// physics workers of the real scheduler, the low-memory callbacks behind the
// watchdog, and the collection every 30 s of game clock.
#include "game/physics/havok_memory.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "game/physics/havok_world.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/scheduler/scheduler.h"
#include "lib/jolib/util/threads/thread.h"
#include "lib/jolib/util/threads/thread_data.h"
#include "lib/jolib/util/time/clocks.h"
#include "platform/os/os.h"

namespace {

class thread_table_environment : public ::testing::Environment {
public:
    void SetUp() override { thread_table_init(nullptr, nullptr); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new thread_table_environment);

// Runs the scheduler's workers for the case and puts the control word back.
class physics_memory : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_csr = _mm_getcsr();
        block = std::make_unique<uint8_t[]>(scheduler_memory_needed());
        pool.init(block.get(), scheduler_memory_needed(), "physics memory test", 16, 0);
        ASSERT_TRUE(scheduler_start(&pool));
    }
    void TearDown() override
    {
        scheduler_stop();
        _mm_setcsr(saved_csr);
    }

    unsigned saved_csr = 0;
    std::unique_ptr<uint8_t[]> block;
    mempool pool;
};

std::atomic<bool> g_release_busy{false};

// Holds one physics worker until released.
void busy_job(void*, void*)
{
    while (!g_release_busy.load()) {
        os_sleep(1);
    }
}

TEST_F(physics_memory, each_worker_fills_its_own_record_with_flush_to_zero_and_quit_clears_them)
{
    for (const bool keep_one_busy : {false, true}) {
        scheduler_job_list* busy = nullptr;
        g_release_busy = false;
        if (keep_one_busy) {
            busy = scheduler_get_list(SCHEDULER_ROLE_GROUP_2);
            ASSERT_TRUE(scheduler_queue_job(busy_job, nullptr, nullptr, busy));
        }
        havok_physics_memory_init();
        // Released from another thread once the init jobs wait at their
        // barrier: one of them waits for the busy worker.
        std::unique_ptr<std::thread> releaser;
        if (keep_one_busy) {
            releaser = std::make_unique<std::thread>([&] {
                os_sleep(50);
                g_release_busy = true;
            });
        }
        havok_worker_memory_init();
        if (releaser) {
            releaser->join();
            scheduler_wait_list(&busy);
        }
        const havok_thread_memory_record* const r = g_havok_thread_memory.records;
        EXPECT_EQ(g_havok_thread_memory.count.load(), 3);
        EXPECT_EQ(r[0].thread_id, static_cast<int64_t>(os_thread_current_id()));
        EXPECT_NE(r[1].thread_id, -1);
        EXPECT_NE(r[2].thread_id, -1);
        EXPECT_NE(r[1].thread_id, r[2].thread_id) << "two different workers";
        EXPECT_NE(r[1].thread_id, r[0].thread_id);
        EXPECT_TRUE(r[1].flush_to_zero && r[2].flush_to_zero);
        EXPECT_TRUE(havok_flush_to_zero_is_on());
        EXPECT_NE(r[1].router, nullptr);
        havok_worker_memory_quit();
        EXPECT_EQ(g_havok_thread_memory.count.load(), 1);
        EXPECT_EQ(r[1].thread_id, -1);
        EXPECT_EQ(r[2].router, nullptr);
        havok_physics_memory_shutdown();
        EXPECT_EQ(g_havok_thread_memory.count.load(), 0);
    }
}

std::vector<int> g_calls;

TEST(physics_memory_watchdog, calls_the_callbacks_in_order_past_the_limit_and_ignores_a_seventh)
{
    g_calls.clear();
    havok_low_memory_callbacks_clear();
    static void (*const fns[7])() = {
        [] { g_calls.push_back(0); }, [] { g_calls.push_back(1); }, [] { g_calls.push_back(2); },
        [] { g_calls.push_back(3); }, [] { g_calls.push_back(4); }, [] { g_calls.push_back(5); },
        [] { g_calls.push_back(6); },
    };
    for (auto* fn : fns) {
        havok_low_memory_callback_register(fn);
    }
    hkpWorldCinfo info;
    hkpWorld* const world = new hkpWorld(info);
    havok_memory_watchdog_create(world);
    hkpSphereShape* const shape = new hkpSphereShape(1.0f);
    hkpRigidBodyCinfo body_info;
    body_info.shape = shape;
    hkpRigidBody* const body = new hkpRigidBody(body_info);
    world->add_entity(body);
    world->step(1.0f / 60.0f);
    EXPECT_TRUE(g_calls.empty()) << "within the limit";
    physics_memory_set_soft_limit(1);  // a tiny limit: past it at once
    world->step(1.0f / 60.0f);
    physics_memory_set_soft_limit(0);
    ASSERT_GE(g_calls.size(), 6u);
    EXPECT_EQ(std::vector<int>(g_calls.begin(), g_calls.begin() + 6), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), 6), 0);
    world->remove_entity(body);
    body->remove_reference();
    shape->remove_reference();
    world->remove_reference();
    havok_low_memory_callbacks_clear();
}

TEST(physics_memory_collection, runs_once_30_s_of_game_clock_have_passed)
{
    const unsigned csr = _mm_getcsr();
    havok_physics_memory_init();
    clocks_advance(29999.0f);
    havok_thread_memory_gc_check();
    havok_memory_gc_check();
    EXPECT_EQ(havok_memory_collections_main(), 0);
    EXPECT_EQ(havok_memory_collections_worker(), 0);
    clocks_advance(1.0f);
    havok_thread_memory_gc_check();  // a worker first: the time is not reset
    havok_thread_memory_gc_check();
    havok_memory_gc_check();
    havok_memory_gc_check();  // reset by the main thread
    EXPECT_EQ(havok_memory_collections_worker(), 2);
    EXPECT_EQ(havok_memory_collections_main(), 1);
    havok_physics_memory_shutdown();
    _mm_setcsr(csr);
}

}  // namespace
