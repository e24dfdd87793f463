// A pool of clone mesh instances. For now the pooled class with its name, key and factory pair;
// the class itself comes with the issue of its subsystem.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"

class rl_clone_mesh_pool : public rl_pooled<rl_clone_mesh_pool, rl_base_object> {
public:
    static rl_factory_registration& registration();
};

/// An object from the class's pool; null when the pool is empty.
rl_clone_mesh_pool* rl_clone_mesh_pool_create();
