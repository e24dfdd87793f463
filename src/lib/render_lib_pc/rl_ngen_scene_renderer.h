// The frame pipeline's scene renderer, the one every scene creates. For now
// a plain derived object of rl_scene_renderer; the pipeline's passes come
// with the frame pipeline's issue.
#pragma once

#include "lib/render_lib/rl_scene_renderer.h"

class rl_ngen_scene_renderer : public rl_scene_renderer {
public:
    // Uncounts, destroys and frees.
    void release() override;
    void extension_4() override {}
    void extension_5() override {}
    void extension_6() override {}
};

/// A scene renderer from the renderer allocator (16-byte aligned), counted
/// live; null without room.
rl_ngen_scene_renderer* rl_ngen_scene_renderer_create();
/// Releases a scene renderer (null is ignored).
void rl_ngen_scene_renderer_destroy(rl_scene_renderer* renderer);
int32_t rl_ngen_scene_renderer_live_count();
