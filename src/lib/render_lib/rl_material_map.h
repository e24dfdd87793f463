// A material map: the material ids of a mesh's parts. For now the ids and
// their count, pooled by the factory; loading and cloning come with the mesh
// issue.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"

constexpr int32_t RL_MATERIAL_MAP_IDS = 32;

class rl_material_map : public rl_pooled<rl_material_map, rl_base_object> {
public:
    static rl_factory_registration& registration();

    int32_t count = 0;
    uint32_t ids[RL_MATERIAL_MAP_IDS] = {};
};

/// A map from its pool; null when the pool is empty.
rl_material_map* rl_material_map_create();
