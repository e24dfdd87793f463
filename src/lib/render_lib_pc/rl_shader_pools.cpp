#include "lib/render_lib_pc/rl_shader_pools.h"

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/pool_poison.h"
#include "lib/render_lib_pc/rl_shader_file.h"

namespace {

constexpr uint64_t k_shader_pools_block_alignment = 256;
// The loader asks the base pool for alignment 8 itself; the bytecode pool
// aligns to 16.
constexpr uint64_t k_base_pool_alignment = 8;
constexpr uint64_t k_pool_alignment = 16;
constexpr uint32_t k_pool_flags = 8;

mempool g_base_pool("shader base mempool");
mempool g_pool("shader mempool");
bool g_ready = false;

void free_block(mempool& pool)
{
    void* const block = pool.base;
    const uint64_t size = pool.size;
    pool.init(nullptr, 0, pool.name, pool.alignment, k_pool_flags);
    if (block != nullptr) {
        pool_unpoison(block, size);
        heap_free_locked(block);
    }
}

void make_pool(mempool& pool, const char* name, uint64_t size, uint64_t alignment)
{
    void* const block = heap_alloc_locked(size, k_shader_pools_block_alignment);
    pool.init(block, block != nullptr ? size : 0, name, alignment, k_pool_flags);
}

}  // namespace

bool rl_shader_pools_init(uint64_t base_pool_size, uint64_t pool_size)
{
    call_trace_append("rl_shader_pools_init");
    if (g_ready) {
        return true;
    }
    make_pool(g_base_pool, "shader base mempool", base_pool_size != 0 ? base_pool_size : RL_SHADER_BASE_POOL_DEFAULT,
              k_base_pool_alignment);
    make_pool(g_pool, "shader mempool", pool_size != 0 ? pool_size : RL_SHADER_POOL_DEFAULT, k_pool_alignment);
    g_ready = true;
    return true;
}

bool rl_shader_pools_ready()
{
    return g_ready;
}

void rl_shader_pools_release()
{
    rl_shader_files_release_all();  // the registry's images live in the base pool
    free_block(g_base_pool);
    free_block(g_pool);
    g_ready = false;
}

mempool* rl_shader_base_pool()
{
    return &g_base_pool;
}

mempool* rl_shader_pool()
{
    return &g_pool;
}
