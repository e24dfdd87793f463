// The render-texture manager of the frame pipeline, owned by the renderer.
// For now the object and its initialise; the render targets come with the
// frame pipeline's issue.
#pragma once

#include "lib/render_lib/rl_base_object.h"

class rl_generic_render_texture_manager : public rl_base_object {
public:
    void release() override { rl_destroy_and_free(this); }
    virtual void initialize();
};

/// A manager from the renderer allocator; null without room.
rl_generic_render_texture_manager* rl_render_texture_manager_create();
