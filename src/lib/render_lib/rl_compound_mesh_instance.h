// A compound mesh instance. For now the pooled class with its name, key and factory pair;
// the drawing comes with the issue of its subsystem.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_renderable_instance.h"

class rl_compound_mesh_instance : public rl_pooled<rl_compound_mesh_instance, rl_renderable_instance> {
public:
    static rl_factory_registration& registration();
    void render(uint32_t) override {}
    void draw() override {}
    // Ignores null; otherwise keeps the map and hands it to the instance's
    // own operation.
    void set_material_map(const rl_material_map* map) override;

    const rl_material_map* material_map = nullptr;
};

/// An object from the class's pool; null when the pool is empty.
rl_compound_mesh_instance* rl_compound_mesh_instance_create();
