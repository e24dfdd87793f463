#include "lib/render_lib/rl_material.h"

#include "lib/render_lib/rl_material_key_table.h"

uint32_t rl_material_base_get_hash(rl_material_base* material)
{
    if ((material->flags & RL_MATERIAL_HASH_CACHED) == 0) {
        material->content_hash = material->compute_hash();
        material->flags |= RL_MATERIAL_HASH_CACHED;
    }
    return material->content_hash;
}

int hash_mat_key_wrapper(mat_key_wrapper key, int size)
{
    if (size <= 0 || key.material == nullptr) {
        return 0;
    }
    return static_cast<int>(rl_material_base_get_hash(key.material) % static_cast<uint32_t>(size));
}
