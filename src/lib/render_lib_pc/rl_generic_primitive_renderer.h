// The platform primitive renderer, a singleton. For now it supplies no
// vertex memory and draws nothing; the upload block, the ring and the draws
// come with the primitive renderer's issue.
#pragma once

#include "lib/render_lib/rl_primitive_renderer.h"

class rl_generic_primitive_renderer : public rl_primitive_renderer {
public:
    void release() override { rl_destroy_and_free(this); }
    uint8_t* alloc_vertices(int32_t, int32_t* offset, bool, bool) override
    {
        *offset = 0;
        return nullptr;
    }
    void draw_batch(int32_t, int32_t, int32_t, int32_t, bool) override {}
};

/// The singleton from the renderer allocator (alignment 8).
rl_generic_primitive_renderer* rl_generic_primitive_renderer_create();
