// Render targets by id as the core sees them: the render-texture manager
// the renderer owns (its platform class makes and keeps the targets'
// device textures, rl_platform.h) and the record of one target. The
// manager is changed on the main thread (start-up and display-mode
// changes, with no frame in flight) and read on the render thread.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

/// A render target: its texture (a renderer-texture handle, 0 for none) and
/// its size in pixels.
struct rl_render_target_record {
    uint32_t texture;
    int32_t width;
    int32_t height;
};

class rl_render_texture_manager : public rl_base_object {
public:
    // The record of a target: per-window ids from the calling thread's
    // window context, shared ones from the manager; null for ids out of
    // range.
    virtual rl_render_target_record* target(int32_t id) = 0;
};

/// The record of a target of the renderer's manager; null without a
/// renderer or a manager, and for ids out of range.
rl_render_target_record* rl_render_target_find(int32_t id);
