// The frame pipeline's scene renderer, the one every scene creates. For now
// its frame runs the main view through the base operations in the
// pipeline's order (each step appended to the call trace), creating the
// view's batched pass and current render pass and releasing the pass at the
// end; another view runs the same steps as a secondary view. It collects
// the visible lights into the forward light tables and binds the cube maps
// that draws choose to four pixel-shader slots. The pipeline's own passes
// (which draw the render lists through draw_lists) come with the frame
// pipeline's issue.
#pragma once

#include "lib/render_lib/rl_scene_renderer.h"

constexpr int32_t RL_NGEN_CUBEMAP_SLOTS = 4;
constexpr int32_t RL_NGEN_FIRST_CUBEMAP_SLOT = 10;

class rl_ngen_scene_renderer : public rl_scene_renderer {
public:
    // Uncounts, destroys and frees.
    void release() override;
    // The main view with the renderer's camera; answers 1 when it ran.
    int32_t render_frame() override;
    // The main view (view id 0) as render_frame; another id runs the view
    // as a secondary one (no metrics reset or per-frame steps, no publish of
    // the batched pass, no debug or UI-scene drawing).
    int32_t render_view(int32_t view, int32_t a, uint8_t b) override;
    int32_t view_id(int32_t a, int32_t b) override;
    // The visible point (sphere and point types) and spot lights, at most 130
    // each, into the forward light tables.
    void collect_forward_lights() override;
    void reset_light_counter() override;
    // The pixel-shader slot (10-13) the cube map's texture is bound to: the
    // slot already holding it, else the least recently used one; -1 for
    // none. With at most four cube maps per draw, a draw never evicts one it
    // took.
    int32_t cubemap_slot(int32_t index, int32_t count, rl_cubemap* cubemap) override;

    int32_t current_view = 0;
    rl_cubemap* bound_cubemaps[RL_NGEN_CUBEMAP_SLOTS] = {};
    uint32_t cubemap_last_use[RL_NGEN_CUBEMAP_SLOTS] = {};
    uint32_t cubemap_uses = 0;
};

/// A scene renderer from the renderer allocator (16-byte aligned), counted
/// live; null without room.
rl_ngen_scene_renderer* rl_ngen_scene_renderer_create();
/// Releases a scene renderer (null is ignored).
void rl_ngen_scene_renderer_destroy(rl_scene_renderer* renderer);
int32_t rl_ngen_scene_renderer_live_count();
