// The compositor of the deferred frame pipeline, a singleton. For now the
// singleton, its start-up and the full-screen quad, which counts its draws;
// its techniques and drawing come with the frame pipeline's issue.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

class rl_compositor : public rl_base_object, public rl_singleton<rl_compositor> {
public:
    rl_compositor() : rl_singleton<rl_compositor>(this) {}
    void release() override { rl_destroy_and_free(this); }
    virtual void init() {}
};

/// The compositor, created on first use; null without room.
rl_compositor* rl_compositor_get();
/// Gets the compositor and initialises it (renderer start-up).
void rl_compositor_startup();
/// Draws a full-screen quad in a mode (11: with the current technique and
/// the texture at pixel-shader slot 0). For now counts the draw.
void rl_compositor_draw_full_screen_quad(int32_t mode);
int32_t rl_compositor_full_screen_quads();
/// Draws a target scaled from one size to another into the bound target.
/// For now counts the copy.
void rl_compositor_scaled_copy(int32_t source_width, int32_t source_height, int32_t width, int32_t height,
                               int32_t target, bool flag);
int32_t rl_compositor_scaled_copies();
