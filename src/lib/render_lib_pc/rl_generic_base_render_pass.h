// The platform render pass, the only pass class that is created. Passes
// come from a class pool of two (a factory registration that counts its
// first empty take in the renderer's overflow count until a pass returns).
// Used by the render thread.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_render_pass.h"

constexpr uint32_t RL_GENERIC_BASE_RENDER_PASS_KEY = 0x65B40BD0u;
constexpr int32_t RL_GENERIC_BASE_RENDER_PASSES = 2;

class rl_generic_base_render_pass : public rl_pooled<rl_generic_base_render_pass, rl_base_render_pass> {
public:
    static rl_factory_registration& registration();

    // Undergrowth and terrain unless skipped; with a batched pass, its draw
    // with engine constant 43 at 0.33 and the stencil group popped when the
    // set-up pushed it; then the material ends, the camera recomputes and
    // the saved material pass returns.
    void draw_batched(rl_batched_pass* batched, uint32_t mask) override;
    // Active, then the shared set-up without a batched pass.
    void begin() override;
    // Ends the material, recomputes the camera, restores the saved material
    // pass; inactive.
    void end() override;
    // Two-sided entities (flag 0x8) draw with the cull state pushed and
    // culling off.
    void draw_entity(rl_renderable_instance* entity, int32_t part, int32_t value) override;

private:
    // Answers whether the stencil group was pushed.
    bool shared_setup(const rl_batched_pass* batched);
};

/// A pass from the pool; null when the pool is empty.
rl_generic_base_render_pass* rl_generic_base_render_pass_create();
