// An occluder mesh of the raycast renderer. For now the pooled class with its name, key and factory pair;
// the drawing comes with the issue of its subsystem.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_mesh_instance.h"

class rl_raycast_occluder : public rl_pooled<rl_raycast_occluder, rl_mesh_instance> {
public:
    static rl_factory_registration& registration();
};

/// An object from the class's pool; null when the pool is empty.
rl_raycast_occluder* rl_raycast_occluder_create();
