// The debug and immediate drawing layer, a renderer singleton. For now the
// singleton and its initialise; the drawing calls come with the primitive
// renderer's issue.
#pragma once

#include "lib/render_lib/rl_base_object.h"

class rl_draw : public rl_base_object, public rl_singleton<rl_draw> {
public:
    rl_draw() : rl_singleton<rl_draw>(this) {}
    void release() override { rl_destroy_and_free(this); }
    virtual bool init() { return true; }
};

/// The singleton from the renderer allocator (alignment 8).
rl_draw* rl_draw_create();
