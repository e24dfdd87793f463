#include "lib/render_lib_pc/rl_ngen_ubershader.h"

#include <cstdio>
#include <cstring>

#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_resource_manager.h"
#include "lib/render_lib_pc/rl_shader_file.h"

namespace {

constexpr uint64_t k_alignment = 16;
// The least a variant record takes: "BLOB", "DEFS" and the text length.
constexpr uint64_t k_min_variant_bytes = 12;

// A cursor over the file in memory; every read is checked against what is
// left.
struct reader {
    const uint8_t* at;
    uint64_t left;

    bool take(void* out, uint64_t n)
    {
        if (n > left) {
            return false;
        }
        std::memcpy(out, at, n);
        at += n;
        left -= n;
        return true;
    }
    bool u32(uint32_t* out) { return take(out, 4); }
    // True and consumed when the next four bytes are the tag.
    bool tag(const char* expected)
    {
        if (left < 4 || std::memcmp(at, expected, 4) != 0) {
            return false;
        }
        at += 4;
        left -= 4;
        return true;
    }
};

void free_program(rl_shader_prog* program)
{
    if (program == nullptr) {
        return;
    }
    rl_shader_object_release(program->device_handle);
    rl_free(const_cast<uint8_t*>(program->bytecode));
    rl_free(program);
}

// Reads an optional program: its tag, size and bytes. A missing tag leaves
// the program empty and consumes nothing; false when the bytes run past the
// end or memory runs out.
bool read_program(reader* in, const char* tag, uint32_t kind, const char* name, rl_shader_prog** out)
{
    *out = nullptr;
    if (!in->tag(tag)) {
        return true;
    }
    uint32_t size = 0;
    if (!in->u32(&size) || size > in->left) {
        return false;
    }
    if (size == 0) {
        return true;
    }
    auto* const program = static_cast<rl_shader_prog*>(rl_alloc_aligned(sizeof(rl_shader_prog), k_alignment));
    auto* const bytes = static_cast<uint8_t*>(rl_alloc_aligned(size, k_alignment));
    if (program == nullptr || bytes == nullptr) {
        rl_free(program);
        rl_free(bytes);
        return false;
    }
    in->take(bytes, size);
    *program = {};
    program->bytecode_size = size;
    program->bytecode = bytes;
    program->checksum = checksum_data(bytes, size, 0);
    std::snprintf(program->name, sizeof program->name, "%s", name);
    program->device_handle = rl_shader_object_create(kind, bytes, size, name);
    if (kind != RL_SHADER_VERTEX) {
        // Only vertex bytecode is needed later (for input layouts).
        rl_free(bytes);
        program->bytecode = nullptr;
        program->bytecode_size = 0;
    }
    *out = program;
    return true;
}

// The key of a define list: the bits of every word that names a define
// exactly.
uint32_t key_of(const rl_ngen_ubershader* shader, const char* text, uint32_t length)
{
    uint32_t key = 0;
    uint32_t start = 0;
    while (start < length) {
        uint32_t end = start;
        while (end < length && text[end] != ' ') {
            ++end;
        }
        const uint32_t word = end - start;
        for (int32_t d = 0; d < shader->define_count && word != 0; ++d) {
            const char* const define = shader->defines[d].name;
            if (define != nullptr && std::strlen(define) == word && std::memcmp(define, text + start, word) == 0) {
                key |= shader->defines[d].bit;
            }
        }
        start = end + 1;
    }
    return key;
}

bool read_variant(reader* in, rl_ngen_ubershader* shader, rl_ubershader_variant* variant)
{
    char text[RL_UBERSHADER_DEFINES_TEXT_MAX];
    uint32_t length = 0;
    if (!in->tag("BLOB") || !in->tag("DEFS") || !in->u32(&length) || length > RL_UBERSHADER_DEFINES_TEXT_MAX ||
        !in->take(text, length)) {
        return false;
    }
    variant->key = key_of(shader, text, length);
    return read_program(in, "SHVS", RL_SHADER_VERTEX, shader->name, &variant->vertex_program) &&
           read_program(in, "SHGS", RL_SHADER_GEOMETRY, shader->name, &variant->geometry_program) &&
           read_program(in, "SHPS", RL_SHADER_PIXEL, shader->name, &variant->pixel_program) &&
           read_program(in, "SHCS", RL_SHADER_COMPUTE, shader->name, &variant->compute_program);
}

void free_variants(rl_ngen_ubershader* shader)
{
    for (int32_t i = 0; i < shader->variant_count; ++i) {
        rl_ubershader_variant& v = shader->variants[i];
        free_program(v.vertex_program);
        free_program(v.geometry_program);
        free_program(v.pixel_program);
        free_program(v.compute_program);
    }
    rl_free(shader->variants);
    shader->variants = nullptr;
    shader->variant_count = 0;
    shader->current_variant = 0;
}

}  // namespace

rl_ngen_ubershader::~rl_ngen_ubershader()
{
    // The thread's state manager must not keep a shader that is gone.
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager != nullptr && manager->shader == this) {
        rl_state_manager_set_shader(manager, nullptr, 0);
    }
    free_variants(this);
}

void rl_ngen_ubershader::release()
{
    free_variants(this);
}

rl_pass_programs rl_ngen_ubershader::pass_programs(int32_t pass) const
{
    (void)pass;
    if (current_variant < 0 || current_variant >= variant_count) {
        return {};
    }
    const rl_ubershader_variant& v = variants[current_variant];
    return {v.vertex_program, v.geometry_program, v.pixel_program, v.compute_program};
}

bool rl_ngen_ubershader_load(rl_ngen_ubershader* shader, const char* name, const rl_ubershader_define* defines,
                             int32_t define_count, i_ubershader_state_provider* provider)
{
    if (shader == nullptr || name == nullptr) {
        return false;
    }
    free_variants(shader);
    std::snprintf(shader->name, sizeof shader->name, "%s", name);
    if (define_count > RL_UBERSHADER_DEFINES) {
        debug_error(false, "always_on", "Ubershader %s has %d defines; only the first %d are used.", name, define_count,
                    RL_UBERSHADER_DEFINES);
        define_count = RL_UBERSHADER_DEFINES;
    }
    shader->define_count = defines != nullptr && define_count > 0 ? define_count : 0;
    for (int32_t i = 0; i < shader->define_count; ++i) {
        shader->defines[i] = defines[i];
    }
    shader->provider = provider;

    char path[RL_UBERSHADER_NAME_SIZE + 16];  // the name and ".ushade_pc"
    std::snprintf(path, sizeof path, "%s.ushade_pc", shader->name);
    uint64_t size = 0;
    uint8_t* const data = rl_shader_read_file(path, &size);
    if (data == nullptr) {
        return false;
    }
    reader in = {data, size};
    uint32_t count = 0;
    bool ok = in.tag("USH0") && in.u32(&count) && uint64_t(count) * k_min_variant_bytes <= in.left;
    if (ok && count != 0) {
        shader->variants =
            static_cast<rl_ubershader_variant*>(rl_alloc_aligned(sizeof(rl_ubershader_variant) * count, k_alignment));
        ok = shader->variants != nullptr;
    }
    for (uint32_t i = 0; ok && i < count; ++i) {
        rl_ubershader_variant* const variant = new (&shader->variants[i]) rl_ubershader_variant();
        variant->word = 4;
        // Counted before reading, so that a failure inside the record still
        // frees what it made; the failed record is then dropped.
        shader->variant_count = int32_t(i) + 1;
        ok = read_variant(&in, shader, variant);
        if (!ok) {
            free_program(variant->vertex_program);
            free_program(variant->geometry_program);
            free_program(variant->pixel_program);
            free_program(variant->compute_program);
            shader->variant_count = int32_t(i);
            break;
        }
        if (provider != nullptr) {
            provider->fill_state_block(variant->key, &variant->state_block);
            variant->has_state_block = 1;
        }
    }
    heap_free_locked(data);
    return ok;
}

bool rl_ngen_ubershader_select(rl_ngen_ubershader* shader, uint32_t key)
{
    if (shader == nullptr) {
        return false;
    }
    for (int32_t i = 0; i < shader->variant_count; ++i) {
        const rl_ubershader_variant& v = shader->variants[i];
        if (v.key != key) {
            continue;
        }
        shader->current_variant = i;
        rl_state_manager* const manager = rl_get_state_manager();
        if (manager == nullptr) {
            return true;
        }
        if (v.has_state_block != 0) {
            rl_state_manager_apply_state_data(manager, v.state_block);
        }
        rl_state_manager_set_shader(manager, shader, i);
        auto* const cache = static_cast<rl_generic_state_manager*>(manager);
        if (cache->vertex_format != -1) {
            // Ubershader draws take no vertex input.
            cache->vertex_format = -1;
            cache->render_states.dirty |= RL_DIRTY_VERTEX_FORMAT;
        }
        return true;
    }
    return false;
}
