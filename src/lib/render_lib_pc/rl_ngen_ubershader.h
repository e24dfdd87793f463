// Ubershaders: one shader compiled into many variants, one per combination
// of preprocessor defines, all in one file "<name>.ushade_pc". The owner (a
// frame-pipeline or lighting pass) gives a table of define names and bits;
// each variant's define list becomes a key, and a draw selects the variant
// whose key it asks for. An optional provider fills a render-state block per
// variant at load, applied whenever the variant is bound.
//
// File (little-endian, read in order): "USH0", u32 variant count, then per
// variant "BLOB", "DEFS", u32 length (at most 271) and the space-separated
// define names, then "SHVS", "SHGS", "SHPS", "SHCS" each with a u32 size and
// that many bytes of program (0: none). A program tag out of place leaves
// that program empty and its four bytes count as the next tag.
//
// Loaded once by the owner on the thread that creates it (the device must
// exist); afterwards read-only, so any render thread may select variants.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_state_values.h"
#include "lib/render_lib_pc/rl_generic_shader.h"

constexpr int32_t RL_UBERSHADER_NAME_SIZE = 256;
constexpr int32_t RL_UBERSHADER_DEFINES = 512;
constexpr uint32_t RL_UBERSHADER_DEFINES_TEXT_MAX = 271;

struct rl_ubershader_define {
    uint32_t bit;
    const char* name;  // the owner's
};

/// Fills the render-state block of a variant (at most 32 pairs) from its
/// define bits.
class i_ubershader_state_provider {
public:
    virtual void fill_state_block(uint32_t key, rl_state_list* block) = 0;

protected:
    ~i_ubershader_state_provider() = default;
};

struct rl_ubershader_variant {
    uint32_t key;
    uint8_t has_state_block;
    rl_shader_prog* vertex_program;
    rl_shader_prog* pixel_program;
    rl_shader_prog* geometry_program;
    rl_shader_prog* compute_program;
    uint32_t word;  // 4
    rl_state_list state_block;
};

class rl_ngen_ubershader : public rl_generic_shader {
public:
    // Frees every variant; the object itself belongs to its owner.
    ~rl_ngen_ubershader() override;
    void release() override;
    // The programs of the current variant; the pass is not used.
    rl_pass_programs pass_programs(int32_t pass) const override;

    char name[RL_UBERSHADER_NAME_SIZE] = {};
    int32_t current_variant = 0;
    rl_ubershader_define defines[RL_UBERSHADER_DEFINES] = {};
    int32_t define_count = 0;
    i_ubershader_state_provider* provider = nullptr;
    int32_t variant_count = 0;
    rl_ubershader_variant* variants = nullptr;
};

/// Reads "<name>.ushade_pc" through the file layer and makes the device
/// shaders of its variants. False for a missing file, a wrong file tag, or a
/// variant record that is malformed or runs past the end: the variants read
/// before it stay usable. Defines beyond 512 are dropped with a diagnostic.
bool rl_ngen_ubershader_load(rl_ngen_ubershader* shader, const char* name, const rl_ubershader_define* defines,
                             int32_t define_count, i_ubershader_state_provider* provider);
/// Binds the first variant with the key on the calling thread's state
/// manager (its state block applied, the vertex format cleared); false when
/// no variant has the key.
bool rl_ngen_ubershader_select(rl_ngen_ubershader* shader, uint32_t key);
