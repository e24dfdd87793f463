// The platform shader: a small object over one technique file's image
// (rl_shader_file.h, not owned) that answers parameter and pass questions
// from the image's tables and binds a pass on the calling thread's state
// manager. Shaders come from the factory pool of "rl_generic_shader"
// objects; the ubershader derives from it.
//
// The input-layout cache gives the device input layout of a vertex program
// and a vertex format, keyed by their addresses; it is shared by every
// render thread under one lock, the device call included.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_shader.h"
#include "lib/render_lib_pc/rl_shader_program.h"
#include "platform/gpu/gpu.h"

struct rl_vertex_format_entry;

constexpr uint32_t RL_GENERIC_SHADER_KEY = 163588060u;
constexpr int32_t RL_INPUT_LAYOUT_ENTRIES = 2048;
constexpr uint32_t RL_INPUT_LAYOUT_MAX_ELEMENTS = 19;

class rl_generic_shader : public rl_pooled<rl_generic_shader, rl_shader> {
public:
    static rl_factory_registration& registration();

    // Releases back to the pool, taking back an overflow counted while the
    // pool was empty.
    void release() override;

    bool init(const char* file_name, const rl_shader_image* image) override;
    void select_pass(int32_t kind, int32_t argument) override;
    int32_t table_count(rl_shader_table table) const override;
    int32_t table_find(rl_shader_table table, uint32_t key) const override;
    int32_t table_entry_size(rl_shader_table table, uint32_t key) const override;
    int32_t constant_register_span() const override { return register_span; }
    int32_t pass_count() const override;
    bool has_pass(int32_t kind, int32_t argument) const override;
    int32_t find_named_pass(uint32_t key) const override;
    bool test_option_flag(int32_t bit) const override;
    // The programs of a pass (index capped at the last pass); never a
    // compute program; all null for a shader without passes.
    virtual rl_pass_programs pass_programs(int32_t pass) const;

    const rl_shader_image* image = nullptr;
    int32_t register_span = 0;
};

/// A shader from the pool (no image); null when the pool is empty, which
/// counts one renderer overflow until a shader is released into it.
rl_generic_shader* rl_generic_shader_alloc();

/// The pass index of a kind on an image: the header slot's pass (kind 12:
/// the first named pass plus `argument`); kind 1 and kinds above 15 give 0,
/// as does an index of -1 or at or beyond the pass count.
int32_t rl_generic_shader_pass_index(const rl_shader_image* image, int32_t kind, int32_t argument);

/// The input layout of a pass's vertex program and a vertex format (at most
/// its first 19 elements). Null without a format or a vertex program, and
/// for a combination the device refused (logged the first time, then
/// answered from the cache) or one that no longer fits the full cache.
gpu::InputLayout* rl_generic_shader_get_input_layout(const rl_generic_shader* shader, int32_t pass,
                                                     const rl_vertex_format_entry* format);
/// Releases every cached layout and empties the cache (renderer shutdown).
void rl_input_layout_cache_release();
