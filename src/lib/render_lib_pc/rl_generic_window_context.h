// The output window context of the device side: the window it presents to,
// its back buffer and view (of its own extra swap chain with flag bit 0,
// else of the renderer's main swap chain), the main colour target and the
// depth-stencil view it draws with, and the per-window render targets.
//
// Made, bound and destroyed on the main thread with no frame in flight;
// present runs on the render thread at the end of a frame.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_window_context.h"
#include "lib/render_lib_pc/rl_render_texture_manager.h"
#include "platform/gpu/gpu.h"

constexpr int32_t RL_WINDOW_OWN_SWAP_CHAIN = 0x1;
constexpr int32_t RL_WINDOW_MAIN = 0x2;

/// An extra swap chain of a window context: the window, the chain, its
/// back buffer and a render-target view of it.
class rl_generic_swap_chain : public rl_base_object {
public:
    // Releases the view, the buffer and the chain, in that order.
    ~rl_generic_swap_chain() override;
    void release() override;

    gpu::HWND window = nullptr;
    gpu::SwapChain* swap_chain = nullptr;
    gpu::Texture2D* back_buffer = nullptr;
    gpu::RenderTargetView* back_buffer_view = nullptr;
};

/// An extra swap chain for a window (R8G8B8A8 sRGB, 2 buffers, discard on
/// present) with its view; null when the device refuses either.
rl_generic_swap_chain* rl_generic_swap_chain_create(gpu::HWND window, int32_t width, int32_t height);

class rl_generic_window_context : public rl_window_context {
public:
    rl_generic_window_context(int32_t window_width, int32_t window_height, float scale);
    // Releases the extra swap chain and the depth record, forgets itself as
    // the thread's window context, releases the per-window targets.
    ~rl_generic_window_context() override;
    void release() override;
    // The extra swap chain's, else the renderer's; sync interval 1 when the
    // thread's state manager asks for vertical sync (or the thread has none).
    // A removed device answers its removal reason. E_FAIL without a chain.
    int32_t present() override;
    // Stores flags and window, makes the per-window targets, the extra swap
    // chain (flag bit 0) and takes the colour target, the depth view and
    // the back buffer; false when a part is missing.
    bool bind_to_window(void* window, int32_t window_flags) override;

    float pixel_scale;
    uint8_t viewport_flag = 0;
    int32_t viewport_width;
    int32_t viewport_height;
    uint8_t second_flag = 0;
    gpu::HWND window = nullptr;
    rl_generic_swap_chain* extra_swap_chain = nullptr;
    gpu::Texture2D* back_buffer = nullptr;
    gpu::RenderTargetView* back_buffer_view = nullptr;
    rl_render_target_record* main_color = nullptr;
    gpu::Resource* main_color_texture = nullptr;
    gpu::RenderTargetView* main_color_rtv = nullptr;
    gpu::ShaderResourceView* main_color_srv = nullptr;
    const char* depth_name = nullptr;
    rl_render_target_record depth_record{};
    gpu::DepthStencilView* depth_view = nullptr;
    rl_render_target_record targets[RL_RENDER_TARGETS] = {};
};

/// A window context from the renderer allocator (render scale 1.0, the pixel
/// scale given), counted; null without room.
rl_generic_window_context* rl_generic_window_context_create(int32_t width, int32_t height, float scale);
/// The depth-stencil view of a context.
gpu::DepthStencilView* rl_window_context_depth_view(const rl_generic_window_context* context);
/// The per-window record of a target id (null out of range).
rl_render_target_record* rl_window_context_target(rl_generic_window_context* context, int32_t id);
