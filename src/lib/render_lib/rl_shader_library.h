// The shader library: the renderer's registry of techniques, a singleton.
// A technique is a base name ("rl_debug_highlight") under which up to 24
// shaders are registered, one per shader type (0-5) and variant (0-3), taken
// from the technique files' names ("_bms" and the like). Draws select a
// technique by index; the calling thread's state manager supplies type,
// variant and the depth-only flag, and the chosen shader binds one pass.
//
// Registration runs once on the thread that starts the renderer; afterwards
// records and name table are read-only and any render thread reads them.
// Overrides and the selection cache live in the calling thread's library
// state (one shared state for the thread that holds the immediate context,
// a private one for a thread that records).
#pragma once

#include <cstdint>

#include "lib/jolib/util/hash/hash_table.h"
#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_thread_state.h"

class rl_shader;

constexpr int32_t RL_SHADER_LIBRARY_ENTRIES = 1024;
constexpr int32_t RL_SHADER_TYPES = 6;
constexpr int32_t RL_SHADER_VARIANTS = 4;
constexpr int32_t RL_SHADER_NAME_TABLE = 2048;
constexpr int32_t RL_PASS_KIND_NAMED = 12;

/// A technique: its shaders by [type][variant], and the type, variant and
/// file name of the first shader registered under the name (the parameter
/// lookups go through that one).
struct rl_shaderlib_entry {
    rl_shader* shaders[RL_SHADER_TYPES][RL_SHADER_VARIANTS];
    int32_t type;
    int32_t variant;
    const char* name;  // the loaded-file registry's string
};

/// The overrides and selection cache of one thread.
class rl_shader_library_state : public rl_base_object {
public:
    static rl_shader_library_state* create();
    void release() override;

    int32_t override_technique = -1;
    int32_t pass_override_kind = -1;
    uint32_t pass_override_key = 0;
    int32_t cached_technique = -1;
    int32_t cached_pass_kind = -1;
    int32_t cached_pass_arg = -1;
    int32_t cached_type = -1;
    int32_t cached_variant = -1;
    rl_shader* cached_shader = nullptr;
    int32_t cached_pass_count = 0;
    uint8_t cached_depth_only = 0;
};

class rl_shader_library : public rl_base_object, public rl_singleton<rl_shader_library> {
public:
    rl_shader_library();
    // Releases the calling thread's private state and the shared state.
    ~rl_shader_library() override;

    // Empties the records, then makes the programs and shaders of every
    // loaded file and registers them; false without a library state on the
    // calling thread or when the shaders cannot be made.
    virtual bool init();
    // Unbinds the thread's shader and releases every registered shader; the
    // records keep their names until the next init.
    virtual void release_shaders();

    rl_shaderlib_entry entries[RL_SHADER_LIBRARY_ENTRIES];
    data_hash_table<uint32_t, rl_shaderlib_entry*, hash_uint, RL_SHADER_NAME_TABLE, uint16_t> name_table;
    int32_t entry_count = 0;
    int32_t default_technique = -1;
    int32_t depth_technique_a = -1;
    int32_t depth_technique_b = -1;
    int32_t depth_technique_mode = 0;
    rl_thread_state_slot<rl_shader_library_state> states;
};

void rl_shader_library_attach_thread(rl_shader_library* library);
void rl_shader_library_detach_thread(rl_shader_library* library);
/// True: a thread on the shared state gets a private one; false: back to
/// the shared one.
void rl_shader_library_use_private_state(rl_shader_library* library, bool use_private);
/// The calling thread's state, or null.
rl_shader_library_state* rl_shader_library_thread_state(rl_shader_library* library);
/// Live library states and their high-water mark.
int32_t rl_shader_library_state_live_count();

/// Registers a shader under the base name, type and variant its file name
/// carries. False for a slot already taken (the caller releases the shader)
/// and, with a diagnostic, when 1,024 names exist.
bool rl_shader_library_register_shader(rl_shader_library* library, const char* file_name, rl_shader* shader);

/// Technique index of a name or its key (checksum_stri_value), -1 when none.
int32_t rl_shader_library_find_technique(const rl_shader_library* library, const char* name);
int32_t rl_shader_library_find_technique_by_hash(const rl_shader_library* library, uint32_t key);
/// The shader of the technique's own type and variant; null out of range.
rl_shader* rl_shader_library_get_shader(const rl_shader_library* library, int32_t technique);
/// Lookups through that shader; -1 when none.
int32_t rl_shader_library_find_constant(const rl_shader_library* library, int32_t technique, uint32_t key);
int32_t rl_shader_library_constant_size(const rl_shader_library* library, int32_t technique, uint32_t key);
int32_t rl_shader_library_find_texture(const rl_shader_library* library, int32_t technique, uint32_t key);
int32_t rl_shader_library_find_named_pass(const rl_shader_library* library, int32_t technique, uint32_t key);
/// Kind 0: the constant's first register, kind 1: the texture's slot; other
/// kinds leave `out` alone.
void rl_find_material_parameter(int32_t* out, int32_t technique, const char* name, int32_t kind);
/// The named pass's index, also written to `out`.
int32_t rl_find_named_pass(int32_t* out, int32_t technique, const char* name);

/// Binds the shader of the technique (-1: the default technique) for the
/// thread's type and variant, falling back to the default technique's, and
/// its pass of a kind (kind 12: named pass `pass_arg`). False, binding
/// nothing, without a library state or a shader with passes.
bool rl_shader_library_set_technique(rl_shader_library* library, int32_t technique, int32_t pass_kind,
                                     int32_t pass_arg);
/// Whether the technique's own shader for the thread's type and variant has
/// the pass (no fallback); the default technique has every pass but kinds
/// 4 and 5.
bool rl_shader_library_technique_has_pass(rl_shader_library* library, int32_t technique, int32_t pass_kind,
                                          int32_t pass_arg);
void rl_shader_library_set_override_technique(rl_shader_library* library, int32_t technique);
/// -1 when the thread has no library state.
int32_t rl_shader_library_get_override_technique(rl_shader_library* library);
void rl_shader_library_clear_override_technique(rl_shader_library* library);
void rl_shader_library_set_pass_override(rl_shader_library* library, int32_t kind, uint32_t key);
void rl_shader_library_set_pass_override_by_name(rl_shader_library* library, int32_t kind, const char* name);
/// Outputs untouched when the thread has no library state.
void rl_shader_library_get_pass_override(rl_shader_library* library, int32_t* kind, uint32_t* key);
