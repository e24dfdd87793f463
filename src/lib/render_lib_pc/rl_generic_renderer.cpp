#include "lib/render_lib_pc/rl_generic_renderer.h"

#include <atomic>

#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer_services.h"

namespace {

std::atomic<gpu::Platform*> g_platform{nullptr};
std::atomic<gpu::Device*> g_device{nullptr};
std::atomic<gpu::DeviceContext*> g_immediate_context{nullptr};
rl_live_counter g_renderers;

constexpr uint32_t k_feature_levels[] = {gpu::D3D_FEATURE_LEVEL_11_1, gpu::D3D_FEATURE_LEVEL_11_0};

// Factory, adapter 0, device and immediate context; false at the first
// refusal (what was made stays with the renderer until it is destroyed).
bool create_device(rl_generic_renderer* renderer)
{
    gpu::Platform* const platform = g_platform.load();
    if (platform == nullptr || gpu::CreateDXGIFactory(*platform, &renderer->factory) != gpu::S_OK) {
        return false;
    }
    if (renderer->factory->EnumAdapters(0, &renderer->adapter) != gpu::S_OK) {
        return false;
    }
    if (gpu::D3D11CreateDevice(renderer->adapter, 0, k_feature_levels, 2, &renderer->device, &renderer->feature_level,
                               &renderer->immediate_context) != gpu::S_OK) {
        return false;
    }
    g_device.store(renderer->device);
    g_immediate_context.store(renderer->immediate_context);
    return true;
}

}  // namespace

void rl_gpu_platform_set(gpu::Platform* platform)
{
    g_platform.store(platform);
}

gpu::Platform* rl_gpu_platform_get()
{
    return g_platform.load();
}

rl_generic_renderer::rl_generic_renderer() = default;

rl_generic_renderer::~rl_generic_renderer()
{
    g_immediate_context.store(nullptr);
    g_device.store(nullptr);
    com_release(&immediate_context);
    com_release(&device);
    com_release(&adapter);
    com_release(&factory);
}

void rl_generic_renderer::release()
{
    g_renderers.count_out();
    rl_destroy_and_free(this);
}

bool rl_generic_renderer::initialise(const rl_init_settings& settings)
{
    rl_profile_begin("RL: create d3d device");
    const bool created = create_device(this);
    rl_profile_end();
    if (!created) {
        return false;
    }
    rl_profile_begin("RL: initialize thread");
    rl_initialize_thread();
    rl_profile_end();
    return rl_renderer::initialise(settings);
}

void rl_generic_renderer::begin_mask_mode(int32_t mask)
{
    rl_renderer_begin_mode(rl_render_mode::mask, mask);
}

void rl_generic_renderer::end_mask_mode()
{
    rl_renderer_end_mode(rl_render_mode::mask);
}

void rl_generic_renderer::begin_full_mode()
{
    rl_renderer_begin_mode(rl_render_mode::full, -1);
}

void rl_generic_renderer::end_full_mode()
{
    rl_renderer_end_mode(rl_render_mode::full);
}

void rl_generic_renderer::begin_simple_mode()
{
    rl_renderer_begin_mode(rl_render_mode::simple, -1);
}

void rl_generic_renderer::end_simple_mode()
{
    rl_renderer_end_mode(rl_render_mode::simple);
}

bool rl_generic_renderer::supports_feature_level(int32_t level)
{
    const uint32_t needed = level >= 2 ? gpu::D3D_FEATURE_LEVEL_11_0 : gpu::D3D_FEATURE_LEVEL_10_0;
    return feature_level >= needed;
}

void rl_generic_renderer::set_gpu_count(int32_t count)
{
    if (count >= 2) {
        gpu_count = count;
    }
}

rl_generic_renderer* rl_generic_renderer_create()
{
    rl_generic_renderer* const renderer = rl_singleton_create<rl_generic_renderer>(8);
    if (renderer != nullptr) {
        g_renderers.count_in();
    }
    return renderer;
}

gpu::Device* rl_get_device()
{
    return g_device.load();
}

gpu::DeviceContext* rl_get_immediate_context()
{
    return g_immediate_context.load();
}

void rl_device_acquire_immediate_context()
{
    if (gpu::DeviceContext* const context = g_immediate_context.load()) {
        context->Acquire();
    }
}

void rl_device_release_immediate_context()
{
    if (gpu::DeviceContext* const context = g_immediate_context.load()) {
        context->ReleaseOwnership();
    }
}
