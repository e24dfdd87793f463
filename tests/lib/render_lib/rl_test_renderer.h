// A renderer started on the null GPU device for a test's lifetime: the
// renderer allocator is a page pool over a heap block (as the game passes
// page pools), the profile callbacks record the phases, and the destructor
// shuts the renderer down and gives the block back. Optionally with the
// game's factory capacities (restored to the built-in ones afterwards).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_startup.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "platform/gpu/null/gpu_null.h"

/// The capacities the game's display set-up gives the pooled classes.
inline const std::vector<std::pair<const char*, int32_t>>& rl_test_game_capacities()
{
    static const std::vector<std::pair<const char*, int32_t>> capacities = {
        {"rl_mesh_instance", 4096},
        {"rl_zbias_decal", 20480},
        {"rl_shape_occluder", 350},
        {"rl_skin_instance", 576},
        {"rl_light", 2000},
        {"rl_fp_kdtree", 258},
        {"rl_material_map", 16384},
        {"rl_deformable_mesh_instance", 0},
        {"rl_dynamic_material", 5120},
        {"rl_tree_instance", 5000},
        {"rl_generic_custom_light_volume", 512},
    };
    return capacities;
}

/// The phases the profile callbacks saw: "begin NAME" and "end".
inline std::vector<std::string>& rl_test_phases()
{
    static std::vector<std::string> phases;
    return phases;
}

struct rl_test_options {
    gpu::NullConfig config = gpu::null_default_config();
    bool fail_device = false;
    bool game_capacities = false;
    bool start = true;
    uint32_t width = 1280;
    uint32_t height = 720;
};

class rl_test_renderer {
public:
    static constexpr uint64_t k_block_bytes = 96ull << 20;
    static constexpr uint64_t k_page_bytes = 128;

    explicit rl_test_renderer(const rl_test_options& options = {}) : platform(options.config)
    {
        block = heap_alloc_locked(k_block_bytes, 256);
        page_mempool_init(&allocator, block, k_block_bytes, k_page_bytes, "rl test allocator", 16, 0);
        platform.fail_device_creation(options.fail_device);
        rl_gpu_platform_set(&platform);
        if (options.game_capacities) {
            for (const auto& [name, capacity] : rl_test_game_capacities()) {
                rl_factory_registration* const r = rl_factory_find(name);
                if (r != nullptr) {
                    saved.emplace_back(r, r->capacity);
                    r->capacity = capacity;
                }
            }
        }
        settings.width = options.width;
        settings.height = options.height;
        settings.allocator = &allocator;
        settings.material_allocator = &allocator;
        settings.instance_data_allocator = &allocator;
        settings.profile_begin = [](const char* phase) { rl_test_phases().push_back(std::string("begin ") + phase); };
        settings.profile_end = [] { rl_test_phases().push_back("end"); };
        rl_test_phases().clear();
        // The renderer's stand-ins append their names to the call trace; a
        // test reads it to check the order of the start-up and frame steps.
        call_trace_clear();
        call_trace_enable(true);
        if (options.start) {
            rl_startup(settings);
        }
    }

    ~rl_test_renderer()
    {
        rl_shutdown();
        call_trace_enable(false);
        call_trace_clear();
        for (const auto& [registration, capacity] : saved) {
            registration->capacity = capacity;
        }
        rl_gpu_platform_set(nullptr);
        heap_free_locked(block);
    }

    rl_test_renderer(const rl_test_renderer&) = delete;
    rl_test_renderer& operator=(const rl_test_renderer&) = delete;

    gpu::NullPlatform platform;
    void* block = nullptr;
    page_mempool allocator;
    rl_init_settings settings;
    std::vector<std::pair<rl_factory_registration*, int32_t>> saved;
};
