#include "lib/render_lib/rl_material.h"

#include <cctype>
#include <cstring>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/render_lib/rl_material_key_table.h"
#include "lib/render_lib/rl_material_library.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_state_manager.h"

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

bool rl_material_data_valid(const rl_material_data* data)
{
    return data != nullptr && data->technique < uint32_t(RL_MATERIAL_DATA_TECHNIQUES) &&
           data->constant_count <= RL_MATERIAL_DATA_CONSTANTS &&
           (data->constant_count == 0 || data->constants != nullptr) &&
           data->texture_count < RL_MATERIAL_DATA_TEXTURES && (data->texture_count == 0 || data->textures != nullptr) &&
           data->constant_capacity >= data->constant_count;
}

namespace {

constexpr uint32_t k_two_sided_state = 27;

uint32_t mix(uint32_t hash, uint32_t value)
{
    return hash_uint_mix(hash ^ value) + 0x9E3779B9u;
}

}  // namespace

rl_static_material::~rl_static_material()
{
    rl_material_library_release(this);
}

uint32_t rl_static_material::compute_hash() const
{
    if (data == nullptr) {
        return 0;
    }
    uint32_t hash = mix(mix(data->technique, data->flags), data->texture_count);
    for (uint16_t i = 0; i < data->texture_count && data->textures != nullptr; ++i) {
        const rl_material_texture& t = data->textures[i];
        hash = mix(mix(mix(hash, uint32_t(t.texture)), t.slot), t.texture_flags);
    }
    return hash;
}

bool rl_static_material::equals(const rl_material_base& other) const
{
    const auto* const o = dynamic_cast<const rl_static_material*>(&other);
    if (o == nullptr || data == nullptr || o->data == nullptr) {
        return o == this;
    }
    const rl_material_data& a = *data;
    const rl_material_data& b = *o->data;
    if (((a.flags | b.flags) & RL_MATERIAL_DATA_UNIQUE) != 0 && o != this) {
        return false;
    }
    if (a.technique != b.technique || a.flags != b.flags || a.texture_count != b.texture_count || pass != o->pass ||
        pass_parameter != o->pass_parameter) {
        return false;
    }
    for (uint16_t i = 0; i < a.texture_count; ++i) {
        const rl_material_texture& x = a.textures[i];
        const rl_material_texture& y = b.textures[i];
        if (x.texture != y.texture || x.slot != y.slot || x.texture_flags != y.texture_flags) {
            return false;
        }
    }
    return a.constant_count == 0 && b.constant_count == 0;
}

bool rl_static_material::has_flags(int32_t, uint32_t mask) const
{
    return data != nullptr && (data->flags & mask) == mask;
}

void rl_static_material::bind(int32_t)
{
    rl_state_manager* const manager = rl_get_state_manager();
    const auto set_draw_enabled = [manager](uint8_t on) {
        if (manager != nullptr) {
            manager->draw_enabled = on;
        }
    };
    if (!rl_material_data_valid(data)) {
        set_draw_enabled(0);
        return;
    }
    if (manager != nullptr && (data->flags & RL_MATERIAL_DATA_KEEP_ALPHA_FLAG) == 0) {
        manager->alpha_tested = (data->flags & RL_MATERIAL_DATA_ALPHA_TESTED) != 0 ? 1 : 0;
    }
    // Without a scene pass of the frame pipeline, a material without its own
    // pass draws pass 0 (pass 2 in depth-only drawing).
    const bool depth_only = manager != nullptr && manager->depth_only != 0;
    const int32_t technique_pass = pass != -1 ? pass : (depth_only ? 2 : 0);
    const int32_t pass_argument = pass != -1 ? pass_parameter : -1;
    if (!rl_shader_library_set_technique(rl_shader_library::instance(), int32_t(data->technique), technique_pass,
                                         pass_argument)) {
        set_draw_enabled(0);
        return;
    }
    set_draw_enabled(1);
    if (manager == nullptr) {
        return;
    }
    const uint32_t two_sided = (data->flags & RL_MATERIAL_DATA_TWO_SIDED) != 0 ? 0 : 1;
    if (rl_state_manager_get_render_state(manager, k_two_sided_state) != two_sided) {
        rl_state_list list;
        rl_state_list_add(&list, k_two_sided_state, two_sided);
        rl_state_manager_apply_state_data(manager, list);
    }
    // The record's constants are the material buffer's first registers.
    if (data->constant_count > 0) {
        manager->set_constant_registers(0, 0, data->constant_count, data->constants);
    }
    for (uint16_t i = 0; i < data->texture_count; ++i) {
        const rl_material_texture& t = data->textures[i];
        if (t.slot < RL_MATERIAL_DATA_TEXTURES) {
            rl_state_manager_set_ps_texture(manager, t.slot, rl_get_texture_view(manager, t.texture));
        }
    }
}

void rl_static_material::unbind(int32_t)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return;
    }
    if (data != nullptr && (data->flags & RL_MATERIAL_DATA_ALPHA_TESTED) != 0 &&
        (data->flags & RL_MATERIAL_DATA_KEEP_ALPHA_FLAG) == 0) {
        manager->alpha_tested = 0;
    }
    manager->draw_enabled = 1;
}

rl_static_material* rl_static_material_alloc()
{
    rl_static_material* const material = rl_factory_create<rl_static_material>(rl_static_material::registration());
    if (material != nullptr) {
        material->flags |= RL_MATERIAL_FROM_POOL;
    }
    return material;
}

bool rl_static_material_set_data(rl_static_material* material, rl_material_data* data)
{
    material->data = data;
    return rl_material_data_valid(data);
}

bool rl_static_material::has_pass(int32_t pass_kind) const
{
    return rl_material_data_valid(data) &&
           rl_shader_library_technique_has_pass(rl_shader_library::instance(), int32_t(data->technique), pass_kind, -1);
}

rl_material_data* rl_material_data_read(uint8_t* /*data*/, size_t /*size*/, size_t* /*cursor*/,
                                        const char* /*string_block*/, int32_t /*resolve*/)
{
    call_trace_append("rl_material_data_read");
    return nullptr;
}
