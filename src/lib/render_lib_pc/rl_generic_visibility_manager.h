// The scene's visibility manager. For now it keeps the ring of
// render-to-texture passes the scene links in; the visibility pass comes
// with the visibility issue. Changed on the thread that owns the scene.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

class rl_render_to_texture_pass;

class rl_generic_visibility_manager : public rl_base_object {
public:
    // Frees itself through the renderer allocator.
    void release() override;

    rl_render_to_texture_pass* passes = nullptr;  // the ring's head
    int32_t pass_count = 0;
};

/// A manager from the renderer allocator, initialised; null without room.
rl_generic_visibility_manager* rl_visibility_manager_create();
/// Links the pass at the tail of the ring (or as its only element) and
/// counts it.
void rl_visibility_manager_add_render_to_texture_pass(rl_generic_visibility_manager* manager,
                                                      rl_render_to_texture_pass* pass);
