// The pool class of clone mesh instances: a registration of four 8-byte
// elements set up at start-up; nothing takes from it. Its class id is the
// same value as the batched pass's registration key, so the registration is
// keyed by the name's checksum (every key of the registry is unique).
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"

constexpr uint32_t RL_CLONE_MESH_POOL_CLASS_ID = 0x11235813u;

class rl_clone_mesh_pool : public rl_pooled<rl_clone_mesh_pool, rl_base_object> {
public:
    static rl_factory_registration& registration();
};

/// An object from the class's pool; null when the pool is empty.
rl_clone_mesh_pool* rl_clone_mesh_pool_create();
