// The material base class. For now it carries what the renderer core asks
// of a material: its cached content hash and equality (through which the
// material library shares one id among equal materials), its flag bits, and
// the property query that renderable instances use for their material
// flags. The drawing side (records, binding) comes with the mesh issue.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

// Bits of rl_material_base::flags.
constexpr uint32_t RL_MATERIAL_HASH_CACHED = 0x1;
constexpr uint32_t RL_MATERIAL_REGISTERED = 0x2;
constexpr uint32_t RL_MATERIAL_IS_OVERRIDE = 0x4;
constexpr uint32_t RL_MATERIAL_FROM_POOL = 0x8;

class rl_material_base : public rl_base_object {
public:
    // The content hash; cached by rl_material_base_get_hash.
    virtual uint32_t compute_hash() const = 0;
    // Whether another material draws the same.
    virtual bool equals(const rl_material_base& other) const = 0;
    // Whether the material's record has any of the flag bits of `mask`. For
    // now answered from record_flags.
    virtual bool has_flags(int32_t material_pass, uint32_t mask) const
    {
        (void)material_pass;
        return (record_flags & mask) != 0;
    }
    // The second property query of the material flags.
    virtual bool second_property() const { return false; }

    int32_t pass_parameter = -1;
    int32_t pass = -1;
    uint32_t content_hash = 0;
    uint32_t flags = 0;
    uint32_t record_flags = 0;  // stands in for the material record's flags
};

/// The content hash, computed once and cached.
uint32_t rl_material_base_get_hash(rl_material_base* material);

/// A technique file's base name with its technique type and variant: the
/// folder and extension are stripped, then the first suffix of the fixed
/// table ("_s", "_bs", ... "_mv") that ends the name, ignoring case, is
/// removed and gives type and variant (none: the whole name, 0, 0). False
/// (and an empty base) when the base name does not fit `base_size` bytes.
bool rl_shader_name_split(const char* path, char* base, size_t base_size, int32_t* type, int32_t* variant);
