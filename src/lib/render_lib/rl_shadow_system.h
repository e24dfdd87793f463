// The shadow system, a renderer singleton whose settings are class statics.
// For now the singleton with its two switches, which the console commands
// "Rl_drop_shadow_enabled" and "Rl_shadow_map_stabilize" set; the cascade
// planning comes with the lighting issue.
#pragma once

#include "lib/render_lib/rl_base_object.h"

class rl_shadow_system : public rl_base_object, public rl_singleton<rl_shadow_system> {
public:
    rl_shadow_system() : rl_singleton<rl_shadow_system>(this) {}
    void release() override { rl_destroy_and_free(this); }
    // Gives up the shadow render targets (before a new shadow-map size).
    virtual void release_targets() {}
    virtual void initialise();

    // Stored and reported; no renderer code reads it.
    static inline bool m_drop_shadow_enabled = false;
    // Texel snapping of the cascade projections, read each frame.
    static inline bool m_shadow_map_uniform_stabilize = true;
};

/// The shadow system's release and re-creation of its resources after a
/// target change (the system is made on first use). For now they record
/// their calls.
void rl_shadow_system_recreate_resources();

/// The shadow system, created on first use; null when the renderer
/// allocator has no room.
rl_shadow_system* rl_shadow_system_get();
/// The per-frame step of the main view (the system is made on first use).
/// For now it records its call.
void rl_shadow_system_frame_step();

/// The shadow generation the shadow code advances once per shadow update;
/// light caches are stamped with it.
uint8_t rl_shadow_generation();
void rl_shadow_generation_advance();
