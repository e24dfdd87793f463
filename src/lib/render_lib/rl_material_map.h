// A material map: the material ids of a mesh's parts. For now the ids and
// their count, pooled by the factory; loading and cloning come with the mesh
// issue.
#pragma once

#include <cstddef>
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

/// A material map's slot block at *cursor of a loaded file of `size` bytes
/// (16 bytes: the slots' address, written here, and a u64 slot count; the
/// u32 slots from the next multiple of 16): fixed up in place, the cursor
/// moved past the slots, the slots answered and their count in *count; null
/// when the block cannot be read. Until the mesh loaders read map blocks
/// every read fails and the cursor stays.
uint32_t* rl_material_map_fixup(uint8_t* data, size_t size, size_t* cursor, uint64_t* count);
