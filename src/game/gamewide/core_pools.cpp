#include "game/gamewide/core_pools.h"

#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"

namespace {

mempool g_coop_alloc("co-op alloc");
bool g_created = false;

}  // namespace

void memory_create_core_pools()
{
    if (g_created) {
        return;
    }
    g_created = true;
    void* const block = heap_alloc_locked(CORE_POOL_COOP_BYTES, 16);
    if (block != nullptr) {
        g_coop_alloc.init(block, CORE_POOL_COOP_BYTES, "co-op alloc", 16, 0);
    }
}

v_mempool_base* memory_coop_alloc_pool()
{
    return g_created && g_coop_alloc.base != nullptr ? &g_coop_alloc : nullptr;
}
