#include "lib/render_lib_pc/rl_generic_window_context.h"

#include <cmath>
#include <new>

#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer_services.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_texture_record.h"

namespace {

rl_live_counter g_contexts;
rl_live_counter g_swap_chains;

constexpr const char* k_depth_name = "main_depth_stencil_render_texture";

gpu::Factory* renderer_factory()
{
    const rl_generic_renderer* const renderer = rl_generic_renderer_get();
    return renderer != nullptr ? renderer->factory : nullptr;
}

}  // namespace

rl_generic_swap_chain::~rl_generic_swap_chain()
{
    com_release(&back_buffer_view);
    com_release(&back_buffer);
    com_release(&swap_chain);
}

void rl_generic_swap_chain::release()
{
    g_swap_chains.count_out();
    rl_destroy_and_free(this);
}

rl_generic_swap_chain* rl_generic_swap_chain_create(gpu::HWND window, int32_t width, int32_t height)
{
    gpu::Factory* const factory = renderer_factory();
    gpu::Device* const device = rl_get_device();
    void* const memory = rl_alloc_aligned(sizeof(rl_generic_swap_chain), 8);
    if (memory == nullptr) {
        return nullptr;
    }
    auto* const chain = new (memory) rl_generic_swap_chain();
    g_swap_chains.count_in();
    chain->window = window;
    gpu::SwapChainDesc desc{};
    desc.buffer_desc = {uint32_t(width), uint32_t(height), {0, 1}, gpu::DXGI_FORMAT_R8G8B8A8_UNORM_SRGB};
    desc.sample_count = 1;
    desc.buffer_usage =
        gpu::DXGI_USAGE_RENDER_TARGET_OUTPUT | gpu::DXGI_USAGE_BACK_BUFFER | gpu::DXGI_USAGE_DISCARD_ON_PRESENT;
    desc.buffer_count = 2;
    desc.output_window = window;
    desc.windowed = true;
    desc.swap_effect = gpu::DXGI_SWAP_EFFECT_DISCARD;
    desc.flags = gpu::DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    gpu::ViewDesc view{};
    view.format = gpu::DXGI_FORMAT_R8G8B8A8_UNORM;
    view.dimension = gpu::ViewDimension::texture2d;
    if (factory == nullptr || device == nullptr ||
        gpu::FAILED(factory->CreateSwapChain(device, &desc, &chain->swap_chain)) ||
        gpu::FAILED(chain->swap_chain->GetBuffer(0, &chain->back_buffer)) ||
        gpu::FAILED(device->CreateRenderTargetView(chain->back_buffer, &view, &chain->back_buffer_view))) {
        chain->release();
        return nullptr;
    }
    return chain;
}

rl_generic_window_context::rl_generic_window_context(int32_t window_width, int32_t window_height, float scale)
    : rl_window_context(window_width, window_height), pixel_scale(scale)
{
    render_scale_x = 1.0f;
    render_scale_y = 1.0f;
    scaled_width = static_cast<int32_t>(std::ceil(float(width) * render_scale_x));
    scaled_height = static_cast<int32_t>(std::ceil(float(height) * render_scale_y));
    viewport_width = width;
    viewport_height = height;
}

rl_generic_window_context::~rl_generic_window_context()
{
    if (extra_swap_chain != nullptr) {
        extra_swap_chain->release();
        extra_swap_chain = nullptr;
    }
    back_buffer = nullptr;
    back_buffer_view = nullptr;
    rl_render_target_record_release(&depth_record);
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager != nullptr && manager->window_context == this) {
        rl_state_manager_set_window_context(manager, nullptr);
    }
    rl_render_texture_manager_release_window_targets(rl_render_texture_manager_get(), this);
}

void rl_generic_window_context::release()
{
    g_contexts.count_out();
    rl_destroy_and_free(this);
}

int32_t rl_generic_window_context::present()
{
    const rl_generic_renderer* const renderer = rl_generic_renderer_get();
    gpu::SwapChain* const chain = extra_swap_chain != nullptr ? extra_swap_chain->swap_chain
                                  : renderer != nullptr       ? renderer->swap_chain
                                                              : nullptr;
    if (chain == nullptr) {
        return gpu::E_FAIL;
    }
    const rl_state_manager* const manager = rl_get_state_manager();
    const uint32_t interval = manager == nullptr || manager->vertical_sync != 0 ? 1 : 0;
    const gpu::HRESULT result = chain->Present(interval, 0);
    if (result == gpu::DXGI_ERROR_DEVICE_REMOVED && renderer->device != nullptr) {
        return renderer->device->GetDeviceRemovedReason();
    }
    return result;
}

bool rl_generic_window_context::bind_to_window(void* window_handle, int32_t window_flags)
{
    flags = window_flags;
    depth_name = k_depth_name;
    window = window_handle;
    width = width > 1 ? width : 1;
    height = height > 1 ? height : 1;
    output_width = width;
    output_height = height;
    aspect_ratio = float(width) / float(height);
    rl_generic_render_texture_manager* const manager = rl_render_texture_manager_get();
    if (!rl_render_texture_manager_create_window_targets(manager, this)) {
        return false;
    }
    if (extra_swap_chain != nullptr) {
        extra_swap_chain->release();
        extra_swap_chain = nullptr;
    }
    back_buffer = nullptr;
    back_buffer_view = nullptr;
    if ((flags & RL_WINDOW_OWN_SWAP_CHAIN) != 0) {
        extra_swap_chain = rl_generic_swap_chain_create(window, width, height);
    }
    main_color = rl_render_target_get(manager, RL_RENDER_TEXTURE_MAIN_HDR, this);
    const rl_texture_record* const color =
        main_color != nullptr ? rl_texture_from_handle(main_color->texture) : nullptr;
    main_color_texture = color != nullptr ? color->texture : nullptr;
    main_color_rtv = main_color != nullptr ? rl_texture_get_rtv(main_color->texture) : nullptr;
    main_color_srv = main_color != nullptr ? rl_texture_get_srv(main_color->texture) : nullptr;
    if (extra_swap_chain != nullptr) {
        rl_render_target_record_create(&depth_record, width, height, RL_TARGET_FORMAT_DEPTH_STENCIL, 0, 1);
        depth_view = rl_texture_get_dsv(depth_record.texture);
    } else {
        const rl_render_target_record* const shared =
            rl_render_target_get(manager, RL_RENDER_TEXTURE_GBUFFER_DEPTH, this);
        depth_view = shared != nullptr ? rl_texture_get_dsv(shared->texture) : nullptr;
    }
    if (depth_view == nullptr) {
        return false;
    }
    const rl_generic_renderer* const renderer = rl_generic_renderer_get();
    if (extra_swap_chain != nullptr) {
        back_buffer = extra_swap_chain->back_buffer;
        back_buffer_view = extra_swap_chain->back_buffer_view;
    } else if (renderer != nullptr) {
        back_buffer = renderer->back_buffer;
        back_buffer_view = renderer->back_buffer_view;
    }
    return true;
}

rl_generic_window_context* rl_generic_window_context_create(int32_t width, int32_t height, float scale)
{
    void* const memory = rl_alloc_aligned(sizeof(rl_generic_window_context), 8);
    if (memory == nullptr) {
        return nullptr;
    }
    g_contexts.count_in();
    return new (memory) rl_generic_window_context(width, height, scale);
}

gpu::DepthStencilView* rl_window_context_depth_view(const rl_generic_window_context* context)
{
    return context != nullptr ? context->depth_view : nullptr;
}

rl_render_target_record* rl_window_context_target(rl_generic_window_context* context, int32_t id)
{
    return context != nullptr && id >= 0 && id < RL_RENDER_TARGETS ? &context->targets[id] : nullptr;
}
