// Render targets by id as the frame steps bind them, until the frame
// pipeline's target pools exist: ids 3 and 66 answer the thread's window
// context's back buffer (the plain and the wide-colour output), 76 an
// offscreen colour target of the back buffer's size made on first use, and
// the other ids the render-texture manager's records. Render thread (the
// thread that holds the immediate context).
#pragma once

#include <cstdint>

#include "platform/gpu/gpu.h"

constexpr int32_t RL_RENDER_TARGET_OUTPUT = 3;
constexpr int32_t RL_RENDER_TARGET_OUTPUT_HDR = 66;
constexpr int32_t RL_RENDER_TARGET_WATER = 76;

/// What a target id resolves to.
struct rl_target_views {
    gpu::Resource* texture;
    gpu::RenderTargetView* color;
    gpu::DepthStencilView* depth;
    int32_t width;
    int32_t height;
};

/// False (the out record zeroed) for an id that has no texture.
bool rl_render_target_views(int32_t id, rl_target_views* out);
/// The depth-stencil view of a target id; -1 gives the window context's.
gpu::DepthStencilView* rl_render_target_depth_view(int32_t id);
/// Copies the target's pixels (4 bytes each, top row first) into `data`, at
/// most *count bytes; *count becomes the bytes written. False when the
/// target or its read-back cannot be had.
bool rl_render_target_read_pixels(int32_t id, uint8_t* data, uint32_t* count);
/// Releases target 76 (renderer shutdown, display-mode changes).
void rl_render_target_ids_release();
