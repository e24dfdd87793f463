// An environment cube map. For now the pooled class with its name, key and factory pair;
// the class itself comes with the issue of its subsystem.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_scene_entity.h"

class rl_cubemap : public rl_pooled<rl_cubemap, rl_scene_entity> {
public:
    static rl_factory_registration& registration();
};

/// An object from the class's pool; null when the pool is empty.
rl_cubemap* rl_cubemap_alloc();
