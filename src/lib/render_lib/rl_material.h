// The material base class and the static material. The base carries what
// the renderer core asks of a material: its cached content hash and
// equality (through which the material library shares one id among equal
// materials), its flag bits, the property query that renderable instances
// use for their material flags, and bind/unbind. The static material draws
// straight from a material record: for now its technique, flags and
// textures (constants and the depth-only technique swap come with the mesh
// issue).
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_factory.h"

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
    // Makes the material's pass current on the calling thread's state
    // manager; undoes what bind changed beyond the technique. Materials
    // without a drawing side bind nothing.
    virtual void bind(int32_t material_pass) { (void)material_pass; }
    virtual void unbind(int32_t material_pass) { (void)material_pass; }
    // Draw passes of the material, and whether its technique has a pass of
    // a kind (materials without a technique have every pass).
    virtual int32_t pass_count() const { return 1; }
    virtual bool has_pass(int32_t pass_kind) const
    {
        (void)pass_kind;
        return true;
    }

    int32_t pass_parameter = -1;
    int32_t pass = -1;
    uint32_t content_hash = 0;
    uint32_t flags = 0;
    uint32_t record_flags = 0;  // stands in for the material record's flags
};

// Record flags read when binding.
constexpr uint32_t RL_MATERIAL_DATA_ALPHA_TESTED = 0x2;
constexpr uint32_t RL_MATERIAL_DATA_KEEP_ALPHA_FLAG = 0x10;
constexpr uint32_t RL_MATERIAL_DATA_TWO_SIDED = 0x80;
constexpr uint32_t RL_MATERIAL_DATA_UNIQUE = 0x400;
constexpr int32_t RL_MATERIAL_DATA_TECHNIQUES = 1024;
constexpr int32_t RL_MATERIAL_DATA_TEXTURES = 16;
constexpr int32_t RL_MATERIAL_DATA_CONSTANTS = 29;

/// One texture of a material record: the bitmap handle (-1 none) and the
/// pixel-shader slot it binds to.
struct rl_material_texture {
    int32_t texture;
    uint32_t parameter_name;
    uint16_t slot;
    uint16_t texture_flags;
};
static_assert(sizeof(rl_material_texture) == 12, "the texture entry is 12 bytes in material files");

/// The material record, loaded in place with its mesh (48 bytes).
struct rl_material_data {
    uint32_t technique;  // the technique index in the shader library once loaded
    uint32_t name;
    uint32_t flags;
    uint16_t texture_count;
    uint8_t constant_count;     // 16-byte registers in use, at most 29
    uint8_t constant_capacity;  // registers in the constant array
    rl_material_texture* textures;
    uint32_t* constant_names;
    float (*constants)[4];
    uint16_t constant_cache_place;
    uint16_t constant_cache_frame;  // 0xffff: never uploaded
    uint8_t padding[4];
};
static_assert(sizeof(rl_material_data) == 48, "the material record is 48 bytes in material files");

/// Whether a record can be drawn: it exists, its technique is below 1024,
/// its counts fit their limits and their arrays exist.
bool rl_material_data_valid(const rl_material_data* data);

/// A material drawn straight from its record (not owned; it must outlive the
/// material). Released materials leave the library first.
class rl_static_material : public rl_pooled<rl_static_material, rl_material_base> {
public:
    static rl_factory_registration& registration();

    ~rl_static_material() override;
    uint32_t compute_hash() const override;
    bool equals(const rl_material_base& other) const override;
    bool has_flags(int32_t material_pass, uint32_t mask) const override;
    // Makes the record's technique current for the material's pass (0 when
    // it has none) and binds its textures; an invalid record or a technique
    // that cannot be made current clears the draw-enabled flag.
    void bind(int32_t material_pass) override;
    void unbind(int32_t material_pass) override;
    bool has_pass(int32_t pass_kind) const override;

    rl_material_data* data = nullptr;
};

/// A static material from its pool with no record and flag bit 3; null,
/// counting the empty pool once in the renderer's overflow count until a
/// material comes back, when the pool is empty.
rl_static_material* rl_static_material_alloc();
/// Stores the record (also an invalid one) and answers whether it is valid.
bool rl_static_material_set_data(rl_static_material* material, rl_material_data* data);

/// The content hash, computed once and cached.
uint32_t rl_material_base_get_hash(rl_material_base* material);

/// A technique file's base name with its technique type and variant: the
/// folder and extension are stripped, then the first suffix of the fixed
/// table ("_s", "_bs", ... "_mv") that ends the name, ignoring case, is
/// removed and gives type and variant (none: the whole name, 0, 0). False
/// (and an empty base) when the base name does not fit `base_size` bytes.
bool rl_shader_name_split(const char* path, char* base, size_t base_size, int32_t* type, int32_t* variant);

struct rl_material_data;

/// Reads the material record at *cursor of a loaded file of `size` bytes,
/// fixing it up in place (its names from `string_block`, null: none) and
/// moving the cursor past it; null when it cannot be read. Material records
/// are read with the mesh loaders: until then every read fails and the
/// cursor stays.
rl_material_data* rl_material_data_read(uint8_t* data, size_t size, size_t* cursor, const char* string_block,
                                        int32_t resolve);
