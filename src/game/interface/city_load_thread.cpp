#include "game/interface/city_load_thread.h"

#include <atomic>

#include "game/level/world_load.h"
#include "lib/gamelib/world/ebn_world.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/threads/thread.h"

namespace {

std::atomic<int32_t> g_city_load_result{CITY_LOAD_RUNNING};
thread_handle g_city_load_thread = THREAD_HANDLE_NONE;
// One load at a time: the scratch pool object outlives every run, so the
// process's list of scratch pools never holds a stale one.
mempool g_city_load_scratch{"temp scratch pool"};

}  // namespace

uint32_t city_load_thread_main(void* /*arg*/)
{
    virtual_mempool* const backing =
        common_page_pool()->pool_manager_get_pool("temp scratch virtual pool", CITY_LOAD_SCRATCH_SIZE);
    if (backing != nullptr) {
        g_city_load_scratch.init_from(backing, CITY_LOAD_SCRATCH_SIZE, "temp scratch pool", 16, 0);
        thread_set_scratch_pool(&g_city_load_scratch);
    }
    // The stream queue is pumped only from its owning thread: the load's
    // streaming steps run here.
    stream2_set_main_thread();
    world_claim_thread(world_get_current());
    const bool loaded = world_load();
    thread_set_scratch_pool(nullptr);
    g_city_load_scratch.init(nullptr, 0, "temp scratch pool", 16, 0);
    if (backing != nullptr) {
        common_page_pool()->pool_manager_release_pool(backing);
    }
    g_city_load_result.store(loaded ? CITY_LOAD_DONE : CITY_LOAD_FAILED, std::memory_order_release);
    return 0;
}

bool city_load_thread_start()
{
    if (g_city_load_thread != THREAD_HANDLE_NONE) {
        return false;
    }
    g_city_load_result.store(CITY_LOAD_RUNNING, std::memory_order_relaxed);
    g_city_load_thread = thread_create(city_load_thread_main, nullptr, THREAD_ROLE_IO, THREAD_PRIORITY_NORMAL,
                                       "city_load_thread", CITY_LOAD_THREAD_STACK_SIZE);
    if (g_city_load_thread == THREAD_HANDLE_NONE) {
        debug_error(false, "always_on", "City load: the load thread did not start\n");
        return false;
    }
    return true;
}

int32_t city_load_thread_result()
{
    return g_city_load_result.load(std::memory_order_acquire);
}

void city_load_thread_finish()
{
    if (g_city_load_thread == THREAD_HANDLE_NONE) {
        return;
    }
    thread_wait(g_city_load_thread);
    g_city_load_thread = THREAD_HANDLE_NONE;
    stream2_set_main_thread();
    world_claim_thread(world_get_current());
}
