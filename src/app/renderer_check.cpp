#include "app/renderer_check.h"

#include <cstdio>
#include <string>
#include <vector>

#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_startup.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "platform/gpu/null/gpu_null.h"

namespace {

constexpr uint64_t k_renderer_memory = 32ull << 20;
constexpr uint64_t k_page_bytes = 128;

std::vector<std::string>& phases()
{
    static std::vector<std::string> list;
    return list;
}

}  // namespace

void check_renderer(check_counter& c)
{
    void* const block = heap_alloc_locked(k_renderer_memory, 256);
    page_mempool allocator;
    page_mempool_init(&allocator, block, block != nullptr ? k_renderer_memory : 0, k_page_bytes, "renderer", 16, 0);
    gpu::NullPlatform platform;
    rl_gpu_platform_set(&platform);

    rl_init_settings settings;
    settings.width = 1280;
    settings.height = 720;
    settings.allocator = &allocator;
    settings.material_allocator = &allocator;
    settings.instance_data_allocator = &allocator;
    settings.profile_begin = [](const char* phase) { phases().emplace_back(phase); };
    rl_startup(settings);

    std::string ran;
    for (const std::string& phase : phases()) {
        ran += (ran.empty() ? "" : ", ") + phase;
    }
    std::printf("  phases: %s\n", ran.c_str());
    report_text(c, rl_is_started() && phases().size() == 6, "renderer core started on the null device (%zu phases)",
                phases().size());
    report_text(c, rl_factory_block_size() != 0, "factory block of %llu bytes carved for %d pooled classes",
                static_cast<unsigned long long>(rl_factory_block_size()), rl_factory_count());
    rl_light* const light = rl_light_alloc();
    c.report(light != nullptr && rl_get_state_manager() != nullptr, "a light comes from its pool");
    if (light != nullptr) {
        light->release();
    }
    rl_shutdown();
    rl_gpu_platform_set(nullptr);
    c.report(!rl_is_started() && rl_factory_block_size() == 0, "renderer core shut down");
    heap_free_locked(block);
}
