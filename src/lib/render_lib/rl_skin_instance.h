// A skinned mesh instance. For now the pooled class with its name, key and factory pair;
// the drawing comes with the issue of its subsystem.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_mesh_instance.h"

class rl_skin_instance : public rl_pooled<rl_skin_instance, rl_mesh_instance> {
public:
    static rl_factory_registration& registration();
};

/// An object from the class's pool; null when the pool is empty.
rl_skin_instance* rl_skin_instance_create();
