#include "lib/render_lib/rl_material.h"

#include <cctype>
#include <cstring>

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

namespace {

struct technique_suffix {
    const char* text;
    int32_t type;
    int32_t variant;
};

// Checked in this order; the first that ends the name wins.
constexpr technique_suffix k_technique_suffixes[] = {
    {"_s", 1, 0},   {"_bs", 1, 1}, {"_ms", 1, 2}, {"_bms", 1, 3}, {"_c", 2, 0}, {"_mc", 2, 2}, {"_bc", 2, 1},
    {"_bmc", 2, 3}, {"_t", 3, 0},  {"_ts", 3, 2}, {"_fd", 4, 0},  {"_v", 5, 0}, {"_mv", 5, 2},
};

bool ends_with_nocase(const char* name, size_t length, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    if (n > length) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(name[length - n + i])) != suffix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool rl_shader_name_split(const char* path, char* base, size_t base_size, int32_t* type, int32_t* variant)
{
    *type = 0;
    *variant = 0;
    if (base_size > 0) {
        base[0] = '\0';
    }
    if (path == nullptr || base_size == 0) {
        return false;
    }
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (*at == '/' || *at == '\\') {
            name = at + 1;
        }
    }
    size_t length = std::strlen(name);
    if (const char* const dot = std::strrchr(name, '.')) {
        length = size_t(dot - name);
    }
    for (const technique_suffix& suffix : k_technique_suffixes) {
        if (ends_with_nocase(name, length, suffix.text)) {
            length -= std::strlen(suffix.text);
            *type = suffix.type;
            *variant = suffix.variant;
            break;
        }
    }
    if (length >= base_size) {
        *type = 0;
        *variant = 0;
        return false;
    }
    std::memcpy(base, name, length);
    base[length] = '\0';
    return true;
}
