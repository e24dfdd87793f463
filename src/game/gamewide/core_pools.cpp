#include "game/gamewide/core_pools.h"

#include <initializer_list>

#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/page_mempool.h"

namespace {

constexpr uint64_t k_mib = 1024 * 1024;
constexpr uint64_t k_renderer_page = 16;

struct core_stack_pool {
    mempool pool;
    const char* name;
    uint64_t size;
    uint64_t align;
};

core_stack_pool g_jolib{mempool("jolib"), "jolib", 60 * k_mib, 16};
core_stack_pool g_scheduler_scratch{mempool("Scheduler Scratch"), "Scheduler Scratch", 3 * k_mib / 2, 16};
core_stack_pool g_sim_scratch{mempool("Sim Scratch"), "Sim Scratch", 10 * k_mib, 16};
core_stack_pool g_render_scratch{mempool("Render Scratch"), "Render Scratch", 10 * k_mib, 16};
core_stack_pool g_mp_net{mempool("mp net"), "mp net", 16 * k_mib, 16};
core_stack_pool g_coop_alloc{mempool("co-op alloc"), "co-op alloc", CORE_POOL_COOP_BYTES, 16};
core_stack_pool g_permanent{mempool("permanent"), "permanent", 50 * k_mib, 4};

struct core_page_pool {
    page_mempool pool;
    const char* name;
    uint64_t size;
    bool ready = false;
};

core_page_pool g_renderlib_heap{page_mempool(), "renderlib heap", 32 * k_mib};
core_page_pool g_renderlib_dynamic{page_mempool(), "renderlib dynamic materials", 2 * k_mib};
core_page_pool g_renderlib_block_map{page_mempool(), "renderlib material block map", 128 * 1024};

bool g_created = false;

void core_stack_create(core_stack_pool& p)
{
    void* const block = heap_alloc_locked(p.size, 16);
    if (block != nullptr) {
        p.pool.init(block, p.size, p.name, p.align, 0);
    }
}

void core_page_create(core_page_pool& p)
{
    void* const block = heap_alloc_locked(p.size, 256);
    if (block != nullptr) {
        page_mempool_init(&p.pool, block, p.size, k_renderer_page, p.name, 16, 0);
        p.ready = true;
    }
}

mempool* core_stack_get(core_stack_pool& p)
{
    return g_created && p.pool.base != nullptr ? &p.pool : nullptr;
}

page_mempool* core_page_get(core_page_pool& p)
{
    return g_created && p.ready ? &p.pool : nullptr;
}

}  // namespace

void memory_create_core_pools()
{
    if (g_created) {
        return;
    }
    g_created = true;
    for (core_stack_pool* p :
         {&g_jolib, &g_scheduler_scratch, &g_sim_scratch, &g_render_scratch, &g_mp_net, &g_coop_alloc}) {
        core_stack_create(*p);
    }
    for (core_page_pool* p : {&g_renderlib_heap, &g_renderlib_dynamic, &g_renderlib_block_map}) {
        core_page_create(*p);
    }
    core_stack_create(g_permanent);
}

v_mempool_base* memory_coop_alloc_pool()
{
    return core_stack_get(g_coop_alloc);
}

mempool* memory_jolib_pool()
{
    return core_stack_get(g_jolib);
}

mempool* memory_scheduler_scratch_pool()
{
    return core_stack_get(g_scheduler_scratch);
}

mempool* memory_sim_scratch_pool()
{
    return core_stack_get(g_sim_scratch);
}

mempool* memory_render_scratch_pool()
{
    return core_stack_get(g_render_scratch);
}

mempool* memory_mp_net_pool()
{
    return core_stack_get(g_mp_net);
}

page_mempool* memory_renderlib_heap()
{
    return core_page_get(g_renderlib_heap);
}

page_mempool* memory_renderlib_dynamic_materials()
{
    return core_page_get(g_renderlib_dynamic);
}

page_mempool* memory_renderlib_material_block_map()
{
    return core_page_get(g_renderlib_block_map);
}

mempool* memory_permanent_pool()
{
    return core_stack_get(g_permanent);
}
