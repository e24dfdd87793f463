// A deformable mesh instance. For now the pooled class with its name, key and factory pair;
// the drawing comes with the issue of its subsystem.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_compound_mesh_instance.h"
#include "lib/render_lib/rl_factory.h"

class rl_deformable_mesh_instance : public rl_pooled<rl_deformable_mesh_instance, rl_compound_mesh_instance> {
public:
    static rl_factory_registration& registration();
};

/// An object from the class's pool; null when the pool is empty.
rl_deformable_mesh_instance* rl_deformable_mesh_instance_create();
