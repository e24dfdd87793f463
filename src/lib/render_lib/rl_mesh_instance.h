// A mesh instance. For now the pooled class with its name, key and factory pair;
// the drawing comes with the issue of its subsystem.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_renderable_instance.h"

class rl_mesh_instance : public rl_pooled<rl_mesh_instance, rl_renderable_instance> {
public:
    static rl_factory_registration& registration();
    void render(uint32_t) override {}
    void draw() override {}
};

/// An object from the class's pool; null when the pool is empty.
rl_mesh_instance* rl_mesh_instance_alloc();
