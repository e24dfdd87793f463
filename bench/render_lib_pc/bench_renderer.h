// The renderer started for a benchmark program on a GPU platform it is
// given: a 128 MiB page pool over a heap block holds every renderer
// allocation, and `shader_folder` (when not null) is searched for
// techniques. bench_stop_renderer shuts it down and gives the block back.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderable_instance.h"
#include "lib/render_lib/rl_startup.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"

// An instance that draws nothing: what the benchmarks hand the renderer to
// sort, batch and draw.
struct bench_instance : rl_renderable_instance {
    void release() override {}
    void render(uint32_t) override {}
    void draw() override {}
};

inline void*& bench_renderer_block()
{
    static void* block = nullptr;
    return block;
}

// True once the renderer runs; otherwise the caller shuts it down.
inline bool bench_start_renderer(gpu::Platform* platform, const char* shader_folder = nullptr)
{
    constexpr uint64_t k_memory = 128ull << 20;
    static page_mempool allocator;
    void* const block = heap_alloc_locked(k_memory, 256);
    bench_renderer_block() = block;
    page_mempool_init(&allocator, block, k_memory, 128, "bench renderer", 16, 0);
    rl_gpu_platform_set(platform);
    rl_init_settings settings;
    settings.width = 64;
    settings.height = 64;
    settings.allocator = &allocator;
    settings.material_allocator = &allocator;
    settings.instance_data_allocator = &allocator;
    settings.shader_folder = shader_folder;
    rl_startup(settings);
    return rl_is_started();
}

// The same on the null device: when the renderer does not start it says so
// and shuts it down again, and the program has nothing to measure.
inline bool bench_start_null_renderer(gpu::Platform* platform)
{
    if (bench_start_renderer(platform)) {
        return true;
    }
    std::printf("the renderer did not start on the null device: nothing to measure\n");
    rl_shutdown();
    return false;
}

inline void bench_stop_renderer()
{
    rl_shutdown();
    rl_gpu_platform_set(nullptr);
    heap_free_locked(bench_renderer_block());
    bench_renderer_block() = nullptr;
}

// A render thread of the benchmark's own: it replays each frame the main
// thread records (asked), then says so (done).
struct bench_replay_thread {
    std::atomic<int32_t> asked{0};
    std::atomic<int32_t> done{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    void start()
    {
        thread = std::thread([this] {
            rl_initialize_thread();
            rl_take_immediate_context();
            int32_t replayed = 0;
            while (!stop.load()) {
                if (asked.load() == replayed) {
                    std::this_thread::yield();
                    continue;
                }
                rl_primitive_renderer::instance()->replay();
                done.store(++replayed);
            }
            rl_release_immediate_context();
            rl_shutdown_thread();
        });
    }
    void finish()
    {
        stop.store(true);
        thread.join();
    }
};
