#include "lib/render_lib/rl_deformation_weights.h"

#include <atomic>
#include <cstring>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/memory/page_mempool.h"

namespace {

alignas(RL_DEFORMATION_WEIGHTS_PAGE) uint8_t g_buffer[RL_DEFORMATION_WEIGHTS_BYTES];
page_mempool g_pool;
std::atomic<uint32_t> g_statistics{0};

}  // namespace

void rl_deformation_weights_init()
{
    call_trace_append("rl_deformation_weights_init");
    page_mempool_init(&g_pool, g_buffer, sizeof g_buffer, RL_DEFORMATION_WEIGHTS_PAGE, "Deformation weights", 0, 0);
}

void* rl_deformation_weights_alloc(uint64_t bytes)
{
    if (!g_pool.can_alloc(bytes, 0)) {
        g_statistics.fetch_or(RL_STATISTICS_DEFORMATION_WEIGHTS_FULL, std::memory_order_relaxed);
        return nullptr;
    }
    void* const block = g_pool.alloc(bytes, 0, __FILE__, __LINE__);
    if (block != nullptr) {
        std::memset(block, 0, bytes);
    }
    return block;
}

void rl_deformation_weights_free(void* block)
{
    g_pool.free(block, __FILE__, __LINE__);
}

page_mempool* rl_deformation_weights_pool()
{
    return &g_pool;
}

uint32_t rl_renderer_statistics_flags()
{
    return g_statistics.load(std::memory_order_relaxed);
}
