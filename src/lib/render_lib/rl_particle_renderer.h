// The particle renderer, a renderer singleton (16-byte aligned). For now
// the singleton, its initialise and the pool reset that the renderer's
// reset_particle_memory runs; the particle systems come with their issue.
#pragma once

#include "lib/render_lib/rl_base_object.h"

class rl_particle_renderer : public rl_base_object, public rl_singleton<rl_particle_renderer> {
public:
    rl_particle_renderer() : rl_singleton<rl_particle_renderer>(this) {}
    void release() override { rl_destroy_and_free(this); }
    virtual void initialise();
};

/// Creates the singleton (alignment 16).
rl_particle_renderer* rl_particle_renderer_create();
/// Empties the particle renderer's pools.
void rl_particle_renderer_reset_pools();
/// The scene renderer's per-view set-up: creates the renderer on first use,
/// then its view set-up (for now it records its call).
void rl_particle_renderer_view_setup();
/// Main thread, once a frame after the world's render data and before the
/// hand-over: rebuilds the render data of the particle renderers marked
/// changed (for now none are registered).
void particle_renderables_prepare();
