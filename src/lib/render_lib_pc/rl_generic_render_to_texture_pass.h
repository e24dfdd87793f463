// The device side of render-to-texture passes: binds a face's colour and
// depth views (the cube face's in cube mode) with a viewport and scissor
// rectangle of the target's size, prepares a target once the last face
// drawing into it is done, and keeps the thread's target binding across a
// render. Pooled (four passes) through its factory registration. Render
// thread.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_render_to_texture_pass.h"

constexpr uint32_t RL_GENERIC_RENDER_TO_TEXTURE_PASS_KEY = 0x9863EFE0;
constexpr int32_t RL_GENERIC_RENDER_TO_TEXTURE_PASSES = 4;

class rl_base_render_pass;

class rl_generic_render_to_texture_pass
    : public rl_pooled<rl_generic_render_to_texture_pass, rl_render_to_texture_pass> {
public:
    static rl_factory_registration& registration();
    // Saves the thread's target binding, renders, restores it.
    void render(const rl_rtt_renderers& renderers) override;
    void bind_face_targets(int32_t face) override;
    // Prepares the face's colour target unless the next face draws into the
    // same one.
    void finish_face(int32_t face) override;
    // Prepares, refreshes and activates the target through the
    // render-texture manager.
    void finish_target(int32_t id) override;
    void clear_target(int32_t id) override;
};

/// A pass from the pool; null when it is empty.
rl_generic_render_to_texture_pass* rl_generic_render_to_texture_pass_alloc();

/// The blend scope of a render pass: pushes the blend group and blends
/// source alpha onto one; the end pops it.
void rl_pass_blend_scope_begin(rl_base_render_pass* pass);
void rl_pass_blend_scope_end(rl_base_render_pass* pass);
