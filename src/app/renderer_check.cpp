#include "app/renderer_check.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_startup.h"
#include "lib/render_lib_pc/rl_display_modes.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_generic_window_context.h"
#include "lib/render_lib_pc/rl_gpu_vendor.h"
#include "platform/gpu/null/gpu_null.h"
#if defined(SKYLINE_GPU_GL)
#include "platform/gpu/gpu_gl.h"
#endif

namespace {

constexpr uint64_t k_renderer_memory = 64ull << 20;
constexpr uint64_t k_page_bytes = 128;
constexpr int k_frames = 3;
constexpr float k_clear[4] = {0.25f, 0.5f, 0.75f, 1.0f};

std::vector<std::string>& phases()
{
    static std::vector<std::string> list;
    return list;
}

const char* vendor_name(int32_t vendor)
{
    switch (vendor) {
        case RL_GPU_VENDOR_AMD:
            return "AMD";
        case RL_GPU_VENDOR_INTEL:
            return "Intel";
        case RL_GPU_VENDOR_NVIDIA:
            return "NVIDIA";
        default:
            return "unknown";
    }
}

// The first pixel of the back buffer (R8G8B8A8 bytes) through a staging
// copy; false when it cannot be read.
bool read_first_pixel(const rl_generic_renderer& renderer, uint8_t out[4])
{
    gpu::Texture2DDesc desc{};
    renderer.back_buffer->GetDesc(&desc);
    desc.usage = gpu::D3D11_USAGE_STAGING;
    desc.bind_flags = 0;
    desc.cpu_access_flags = gpu::D3D11_CPU_ACCESS_READ;
    desc.misc_flags = 0;
    gpu::Texture2D* staging = nullptr;
    if (gpu::FAILED(renderer.device->CreateTexture2D(&desc, nullptr, &staging))) {
        return false;
    }
    renderer.immediate_context->CopyResource(staging, renderer.back_buffer);
    gpu::MappedSubresource mapped{};
    const bool read = gpu::SUCCEEDED(renderer.immediate_context->Map(staging, 0, gpu::D3D11_MAP_READ, 0, &mapped));
    if (read) {
        for (int i = 0; i < 4; ++i) {
            out[i] = static_cast<const uint8_t*>(mapped.data)[i];
        }
        renderer.immediate_context->Unmap(staging, 0);
    }
    staging->Release();
    return read;
}

// The byte a clear stores: the back buffer's view is linear (the chain is
// sRGB), so the value goes in unencoded.
int unorm_byte(float value)
{
    return int(std::lround(value * 255.0f));
}

void draw_frames(check_counter& c, rl_generic_renderer& renderer)
{
    rl_generic_window_context* const context = renderer.main_window_context;
    int presented = 0;
    for (int frame = 0; frame < k_frames; ++frame) {
        renderer.immediate_context->ClearRenderTargetView(context->back_buffer_view, k_clear);
        presented += context->present() == gpu::S_OK ? 1 : 0;
    }
    report_text(c, presented == k_frames, "%d frames cleared and presented", presented);
    renderer.immediate_context->ClearRenderTargetView(context->back_buffer_view, k_clear);
    uint8_t pixel[4] = {};
    const bool read = read_first_pixel(renderer, pixel);
    const bool right = read && std::abs(pixel[0] - unorm_byte(k_clear[0])) <= 1 &&
                       std::abs(pixel[1] - unorm_byte(k_clear[1])) <= 1 &&
                       std::abs(pixel[2] - unorm_byte(k_clear[2])) <= 1 && pixel[3] == 255;
    report_text(c, right, "the back buffer reads back the clear colour (%d, %d, %d, %d)", pixel[0], pixel[1], pixel[2],
                pixel[3]);
}

void describe(const rl_generic_renderer& renderer)
{
    const char* const adapter = renderer.adapter_description != nullptr ? renderer.adapter_description : "";
    std::printf("  adapter: \"%s\", vendor %s, tier %d\n", adapter, vendor_name(rl_gpu_vendor_from_name(adapter)),
                rl_gpu_tier_from_name(adapter));
    const rl_output_table& outputs = rl_get_outputs();
    for (int32_t i = 0; i < outputs.count; ++i) {
        const rl_output& o = outputs.outputs[i];
        std::printf("  output %d: \"%s\" %dx%d, %d modes\n", i, o.device_name, o.desktop.right - o.desktop.left,
                    o.desktop.bottom - o.desktop.top, o.mode_count);
    }
    if (outputs.count == 0) {
        std::printf("  no outputs (headless)\n");
    }
    std::printf("  mode chosen: %dx%d (output %d, mode %d)\n", renderer.main_window_context->width,
                renderer.main_window_context->height, renderer.output_index, renderer.display_mode_index);
}

}  // namespace

void check_renderer(check_counter& c)
{
    void* const block = heap_alloc_locked(k_renderer_memory, 256);
    page_mempool allocator;
    page_mempool_init(&allocator, block, block != nullptr ? k_renderer_memory : 0, k_page_bytes, "renderer", 16, 0);
    std::unique_ptr<gpu::Platform> platform;
#if defined(SKYLINE_GPU_GL)
    platform = gpu::create_egl_platform();
#endif
    const bool gl = platform != nullptr;
    if (!gl) {
        platform = std::make_unique<gpu::NullPlatform>();
    }
    rl_gpu_platform_set(platform.get());

    rl_init_settings settings;
    settings.width = 640;
    settings.height = 360;
    settings.allocator = &allocator;
    settings.material_allocator = &allocator;
    settings.instance_data_allocator = &allocator;
    settings.profile_begin = [](const char* phase) { phases().emplace_back(phase); };
    rl_startup(settings);
    if (!rl_is_started() && gl) {
        // A GL platform without a usable context: the null device stands in.
        rl_shutdown();
        phases().clear();
        platform = std::make_unique<gpu::NullPlatform>();
        rl_gpu_platform_set(platform.get());
        rl_startup(settings);
    }

    std::string ran;
    for (const std::string& phase : phases()) {
        ran += (ran.empty() ? "" : ", ") + phase;
    }
    std::printf("  phases: %s\n", ran.c_str());
    rl_generic_renderer* const renderer = rl_generic_renderer_get();
    const bool started = rl_is_started() && renderer != nullptr && rl_main_swap_chain_ready();
    report_text(
        c, started, "renderer started on the %s (%zu phases)",
        gl && dynamic_cast<gpu::NullPlatform*>(platform.get()) == nullptr ? "headless GL platform" : "null device",
        phases().size());
    if (started) {
        describe(*renderer);
        draw_frames(c, *renderer);
    }
    report_text(c, rl_factory_block_size() != 0, "factory block of %llu bytes carved for %d pooled classes",
                static_cast<unsigned long long>(rl_factory_block_size()), rl_factory_count());
    rl_light* const light = rl_light_alloc();
    c.report(light != nullptr && rl_get_state_manager() != nullptr, "a light comes from its pool");
    if (light != nullptr) {
        light->release();
    }
    rl_shutdown();
    rl_gpu_platform_set(nullptr);
    c.report(!rl_is_started() && rl_factory_block_size() == 0, "renderer shut down");
    platform.reset();
    heap_free_locked(block);
}
