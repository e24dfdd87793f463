// The frame pipeline's scene renderer, the one every scene creates. For now
// its frame runs the main view through the base operations in the
// pipeline's order (each step recorded in the renderer trace), creating the
// view's batched pass and current render pass and releasing the pass at the
// end; the pipeline's own passes (which draw the render lists through
// draw_lists) come with the frame pipeline's issue.
#pragma once

#include "lib/render_lib/rl_scene_renderer.h"

class rl_ngen_scene_renderer : public rl_scene_renderer {
public:
    // Uncounts, destroys and frees.
    void release() override;
    // The main view with the renderer's camera; answers 1 when it ran.
    int32_t render_frame() override;
    // The main view (view id 0) as render_frame; others draw nothing yet.
    int32_t render_view(int32_t view, int32_t a, uint8_t b) override;
    int32_t view_id(int32_t a, int32_t b) override;
    void extension_4() override {}
    void extension_5() override {}
    void extension_6() override {}

    int32_t current_view = 0;
};

/// A scene renderer from the renderer allocator (16-byte aligned), counted
/// live; null without room.
rl_ngen_scene_renderer* rl_ngen_scene_renderer_create();
/// Releases a scene renderer (null is ignored).
void rl_ngen_scene_renderer_destroy(rl_scene_renderer* renderer);
int32_t rl_ngen_scene_renderer_live_count();
