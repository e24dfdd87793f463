// The sky box of a scene. For now the pooled class with its name, key and factory pair;
// the drawing comes with the issue of its subsystem.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_renderable_instance.h"

class rl_skybox_renderable_instance : public rl_pooled<rl_skybox_renderable_instance, rl_renderable_instance> {
public:
    static rl_factory_registration& registration();
    // For now records its call; the drawing comes with the issue of its
    // subsystem.
    void render(uint32_t render_flags) override;
    void draw() override {}

    // Copied in by render-to-texture passes around their sky box draw.
    bool flag_a = true;
    bool flag_b = true;
};

/// An object from the class's pool; null when the pool is empty.
rl_skybox_renderable_instance* rl_skybox_renderable_instance_create();
