// The compositor of the deferred frame pipeline, a singleton: the
// full-screen quad other passes draw with, and the copies of a render target
// into the bound target, unchanged or scaled, through the "full_screen" pass
// of "rl_simple_texture" (one triangle over the target, no vertex buffer).
// Render thread.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

class rl_state_manager;

/// The states of a draw over a whole target: every state group saved; no
/// blending, depth or culling; the technique's own shader (type 0, variant
/// 0) whatever the frame's technique and pass overrides. The destructor
/// restores them. `manager` must not be null.
class rl_full_target_draw_scope {
public:
    explicit rl_full_target_draw_scope(rl_state_manager* manager);
    ~rl_full_target_draw_scope();
    rl_full_target_draw_scope(const rl_full_target_draw_scope&) = delete;
    rl_full_target_draw_scope& operator=(const rl_full_target_draw_scope&) = delete;

private:
    rl_state_manager* m_manager;
    int32_t m_type;
    int32_t m_variant;
    int32_t m_forced;
    int32_t m_pass_kind = -1;
    uint32_t m_pass_key = 0;
};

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
/// Draws one triangle over the bound target with the current technique's
/// "full_screen" pass when it has one (else as bound), the current states
/// and the texture at pixel-shader slot 0 (mode 11). Counted.
void rl_compositor_draw_full_screen_quad(int32_t mode);
int32_t rl_compositor_full_screen_quads();
/// Draws render target `target` unchanged over the bound target and its
/// viewport: "rl_simple_texture" with tint (1, 1, 1, 1), no blending, depth
/// or culling. False when the target or the technique is missing.
bool rl_compositor_full_screen_copy(int32_t target);
/// Draws render target `target`, whose texture holds a source_width x
/// source_height image, scaled into the bound target's top-left
/// width x height pixels (the viewport is set to them and restored), as the
/// unchanged copy does. The flag is the frame pipeline's and changes nothing
/// here. Counted; false when nothing was drawn.
bool rl_compositor_scaled_copy(int32_t source_width, int32_t source_height, int32_t width, int32_t height,
                               int32_t target, bool flag);
int32_t rl_compositor_scaled_copies();
