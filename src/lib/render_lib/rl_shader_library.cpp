#include "lib/render_lib/rl_shader_library.h"

#include <new>

#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_material.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_platform.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_shader.h"
#include "lib/render_lib/rl_state_manager.h"

namespace {

rl_live_counter g_library_states;

constexpr size_t k_base_name_size = 256;
constexpr int32_t k_pass_kind_none = -1;

void clear_entry(rl_shaderlib_entry* entry)
{
    for (auto& row : entry->shaders) {
        for (rl_shader*& shader : row) {
            shader = nullptr;
        }
    }
    entry->type = -1;
    entry->variant = -1;
    entry->name = nullptr;
}

bool valid_technique(const rl_shader_library* library, int32_t technique)
{
    return technique >= 0 && technique < library->entry_count;
}

bool valid_slot(int32_t type, int32_t variant)
{
    return type >= 0 && type < RL_SHADER_TYPES && variant >= 0 && variant < RL_SHADER_VARIANTS;
}

// The thread's selection inputs: type -1, variant 0 and not depth-only
// without a state manager.
struct selection_inputs {
    int32_t type = -1;
    int32_t variant = 0;
    uint8_t depth_only = 0;
    bool has_manager = false;
};

selection_inputs thread_selection()
{
    selection_inputs in;
    if (const rl_state_manager* const manager = rl_get_state_manager()) {
        in.type = manager->technique_type;
        in.variant = manager->technique_variant;
        in.depth_only = manager->depth_only;
        in.has_manager = true;
    }
    return in;
}

rl_shader* slot_shader(const rl_shader_library* library, int32_t technique, int32_t type, int32_t variant)
{
    return valid_technique(library, technique) && valid_slot(type, variant)
               ? library->entries[technique].shaders[type][variant]
               : nullptr;
}

}  // namespace

rl_shader_library_state* rl_shader_library_state::create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_shader_library_state), 8);
    if (memory == nullptr) {
        return nullptr;
    }
    g_library_states.count_in();
    return new (memory) rl_shader_library_state();
}

void rl_shader_library_state::release()
{
    g_library_states.count_out();
    rl_destroy_and_free(this);
}

rl_shader_library::rl_shader_library() : rl_singleton<rl_shader_library>(this)
{
    for (rl_shaderlib_entry& entry : entries) {
        clear_entry(&entry);
    }
}

rl_shader_library::~rl_shader_library()
{
    states.release_all();
}

bool rl_shader_library::init()
{
    if (states.current() == nullptr) {
        return false;
    }
    name_table.clear();
    entry_count = 0;
    for (rl_shaderlib_entry& entry : entries) {
        clear_entry(&entry);
    }
    if (!rl_platform_get().create_shader_programs()) {
        return false;
    }
    default_technique = rl_shader_library_find_technique(this, "rl_debug_highlight");
    depth_technique_a = default_technique;
    depth_technique_b = rl_shader_library_find_technique(this, "rl_near_projected");
    return true;
}

void rl_shader_library::release_shaders()
{
    if (rl_state_manager* const manager = rl_get_state_manager()) {
        rl_state_manager_set_shader(manager, nullptr, 0);
    }
    for (rl_shaderlib_entry& entry : entries) {
        for (auto& row : entry.shaders) {
            for (rl_shader*& shader : row) {
                if (shader != nullptr) {
                    shader->release();
                    shader = nullptr;
                }
            }
        }
    }
    if (rl_shader_library_state* const state = states.current()) {
        state->cached_technique = -1;
        state->cached_shader = nullptr;
        state->cached_pass_count = 0;
    }
}

bool rl_shader_library_register_shader(rl_shader_library* library, const char* file_name, rl_shader* shader)
{
    char base[k_base_name_size];
    int32_t type = 0;
    int32_t variant = 0;
    if (library == nullptr || shader == nullptr ||
        !rl_shader_name_split(file_name, base, sizeof base, &type, &variant)) {
        return false;
    }
    const uint32_t key = checksum_stri_value(base, 0);
    rl_shaderlib_entry* entry = nullptr;
    if (rl_shaderlib_entry* const* const found = library->name_table.find_data(key)) {
        entry = *found;
    } else {
        if (library->entry_count >= RL_SHADER_LIBRARY_ENTRIES) {
            debug_error(false, "always_on",
                        "Shader library contains %d top-level entries which is the max.  "
                        "MAX_SHADER_LIBARARY_ENTRIES must be increased.",
                        library->entry_count);
            return false;
        }
        entry = &library->entries[library->entry_count];
        clear_entry(entry);
        entry->type = type;
        entry->variant = variant;
        entry->name = file_name;
        if (!library->name_table.add_with_data(key, entry)) {
            return false;  // cannot happen: the table has more entries than records
        }
        ++library->entry_count;
    }
    if (entry->shaders[type][variant] != nullptr) {
        return false;
    }
    entry->shaders[type][variant] = shader;
    return true;
}

int32_t rl_shader_library_find_technique_by_hash(const rl_shader_library* library, uint32_t key)
{
    if (library == nullptr) {
        return -1;
    }
    const rl_shaderlib_entry* const* const found = library->name_table.find_data(key);
    return found != nullptr && *found != nullptr ? int32_t(*found - library->entries) : -1;
}

int32_t rl_shader_library_find_technique(const rl_shader_library* library, const char* name)
{
    return name != nullptr ? rl_shader_library_find_technique_by_hash(library, checksum_stri_value(name, 0)) : -1;
}

rl_shader* rl_shader_library_get_shader(const rl_shader_library* library, int32_t technique)
{
    if (library == nullptr || !valid_technique(library, technique)) {
        return nullptr;
    }
    const rl_shaderlib_entry& entry = library->entries[technique];
    return valid_slot(entry.type, entry.variant) ? entry.shaders[entry.type][entry.variant] : nullptr;
}

int32_t rl_shader_library_find_constant(const rl_shader_library* library, int32_t technique, uint32_t key)
{
    const rl_shader* const shader = rl_shader_library_get_shader(library, technique);
    return shader != nullptr ? shader->table_find(rl_shader_table::constants, key) : -1;
}

int32_t rl_shader_library_constant_size(const rl_shader_library* library, int32_t technique, uint32_t key)
{
    const rl_shader* const shader = rl_shader_library_get_shader(library, technique);
    return shader != nullptr ? shader->table_entry_size(rl_shader_table::constants, key) : -1;
}

int32_t rl_shader_library_find_texture(const rl_shader_library* library, int32_t technique, uint32_t key)
{
    const rl_shader* const shader = rl_shader_library_get_shader(library, technique);
    return shader != nullptr ? shader->table_find(rl_shader_table::textures, key) : -1;
}

int32_t rl_shader_library_find_named_pass(const rl_shader_library* library, int32_t technique, uint32_t key)
{
    const rl_shader* const shader = rl_shader_library_get_shader(library, technique);
    return shader != nullptr ? shader->find_named_pass(key) : -1;
}

void rl_find_material_parameter(int32_t* out, int32_t technique, const char* name, int32_t kind)
{
    const rl_shader_library* const library = rl_shader_library::instance();
    const uint32_t key = checksum_stri_value(name, 0);
    if (kind == 0) {
        *out = rl_shader_library_find_constant(library, technique, key);
    } else if (kind == 1) {
        *out = rl_shader_library_find_texture(library, technique, key);
    }
}

int32_t rl_find_named_pass(int32_t* out, int32_t technique, const char* name)
{
    *out = rl_shader_library_find_named_pass(rl_shader_library::instance(), technique, checksum_stri_value(name, 0));
    return *out;
}

bool rl_shader_library_set_technique(rl_shader_library* library, int32_t technique, int32_t pass_kind, int32_t pass_arg)
{
    rl_shader_library_state* const state = library != nullptr ? library->states.current() : nullptr;
    if (state == nullptr) {
        return false;
    }
    if (technique == -1) {
        technique = library->default_technique;
    }
    const selection_inputs in = thread_selection();
    if (state->override_technique != -1) {
        technique = state->override_technique;
    }
    const bool cached = state->cached_technique == technique && state->cached_pass_kind == pass_kind &&
                        state->cached_pass_arg == pass_arg && state->cached_type == in.type &&
                        state->cached_variant == in.variant && state->cached_depth_only == in.depth_only;
    if (!cached) {
        rl_shader* shader = slot_shader(library, technique, in.type, in.variant);
        if (shader == nullptr) {
            shader = slot_shader(library, library->default_technique, in.type, in.variant);
        }
        state->cached_technique = technique;
        state->cached_pass_kind = pass_kind;
        state->cached_pass_arg = pass_arg;
        state->cached_type = in.type;
        state->cached_variant = in.variant;
        state->cached_depth_only = in.depth_only;
        state->cached_shader = shader;
        state->cached_pass_count = shader != nullptr ? shader->pass_count() : 0;
    }
    rl_shader* const shader = state->cached_shader;
    if (shader == nullptr || state->cached_pass_count == 0) {
        return false;
    }
    if (state->pass_override_kind != k_pass_kind_none) {
        pass_kind = state->pass_override_kind;
        if (pass_kind == RL_PASS_KIND_NAMED) {
            pass_arg = shader->find_named_pass(state->pass_override_key);
            pass_arg = pass_arg == -1 ? 0 : pass_arg;
        }
    }
    shader->select_pass(pass_kind, pass_arg);
    return true;
}

bool rl_shader_library_technique_has_pass(rl_shader_library* library, int32_t technique, int32_t pass_kind,
                                          int32_t pass_arg)
{
    rl_shader_library_state* const state = library != nullptr ? library->states.current() : nullptr;
    const selection_inputs in = thread_selection();
    if (state == nullptr || technique == -1 || !in.has_manager || !valid_slot(in.type, in.variant) ||
        !valid_technique(library, technique)) {
        return false;
    }
    if (state->override_technique != -1) {
        technique = state->override_technique;
    }
    const rl_shader* const shader = slot_shader(library, technique, in.type, in.variant);
    if (shader == nullptr) {
        return false;
    }
    if (state->pass_override_kind != k_pass_kind_none) {
        pass_kind = state->pass_override_kind;
        if (pass_kind == RL_PASS_KIND_NAMED) {
            pass_arg = shader->find_named_pass(state->pass_override_key);
        }
    }
    if (technique == library->default_technique && pass_kind != 4 && pass_kind != 5) {
        return true;
    }
    return shader->has_pass(pass_kind, pass_arg);
}

void rl_shader_library_set_override_technique(rl_shader_library* library, int32_t technique)
{
    if (rl_shader_library_state* const state = library != nullptr ? library->states.current() : nullptr) {
        state->override_technique = technique;
    }
}

int32_t rl_shader_library_get_override_technique(rl_shader_library* library)
{
    const rl_shader_library_state* const state = library != nullptr ? library->states.current() : nullptr;
    return state != nullptr ? state->override_technique : -1;
}

void rl_shader_library_clear_override_technique(rl_shader_library* library)
{
    rl_shader_library_set_override_technique(library, -1);
}

void rl_shader_library_set_pass_override(rl_shader_library* library, int32_t kind, uint32_t key)
{
    if (rl_shader_library_state* const state = library != nullptr ? library->states.current() : nullptr) {
        state->pass_override_kind = kind;
        state->pass_override_key = key;
    }
}

void rl_shader_library_set_pass_override_by_name(rl_shader_library* library, int32_t kind, const char* name)
{
    rl_shader_library_set_pass_override(library, kind, checksum_stri_value(name, 0));
}

void rl_shader_library_get_pass_override(rl_shader_library* library, int32_t* kind, uint32_t* key)
{
    if (const rl_shader_library_state* const state = library != nullptr ? library->states.current() : nullptr) {
        *kind = state->pass_override_kind;
        *key = state->pass_override_key;
    }
}

void rl_shader_library_attach_thread(rl_shader_library* library)
{
    library->states.attach();
}

void rl_shader_library_detach_thread(rl_shader_library* library)
{
    library->states.detach();
}

void rl_shader_library_use_private_state(rl_shader_library* library, bool use_private)
{
    library->states.use_private(use_private);
}

rl_shader_library_state* rl_shader_library_thread_state(rl_shader_library* library)
{
    return library->states.current();
}

int32_t rl_shader_library_state_live_count()
{
    return g_library_states.live.load();
}
