// A material drawn from another with some constants and textures overridden. For now the pooled class with its name,
// key and factory pair; the material comes with the issue of its subsystem.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_material.h"

class rl_dynamic_material : public rl_pooled<rl_dynamic_material, rl_material_base> {
public:
    static rl_factory_registration& registration();
    uint32_t compute_hash() const override { return 0; }
    bool equals(const rl_material_base& other) const override { return &other == this; }
};

/// An object from the class's pool; null when the pool is empty.
rl_dynamic_material* rl_dynamic_material_alloc();
