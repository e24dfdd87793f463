// The renderer on the null GPU device, started once per fuzz process with a
// page pool over a heap block, for the targets that read renderer content.
#pragma once

#include <cstdint>

#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/render_lib/rl_startup.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "platform/gpu/null/gpu_null.h"

// True once the renderer runs.
inline bool fuzz_start_renderer()
{
    constexpr uint64_t k_renderer_memory = 96ull << 20;
    static gpu::NullPlatform platform;
    static page_mempool allocator;
    void* const block = heap_alloc_locked(k_renderer_memory, 256);
    page_mempool_init(&allocator, block, k_renderer_memory, 128, "fuzz renderer", 16, 0);
    rl_gpu_platform_set(&platform);
    rl_init_settings settings;
    settings.width = 64;
    settings.height = 64;
    settings.allocator = &allocator;
    settings.material_allocator = &allocator;
    settings.instance_data_allocator = &allocator;
    rl_startup(settings);
    return rl_is_started();
}
