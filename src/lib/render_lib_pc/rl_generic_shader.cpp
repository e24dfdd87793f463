#include "lib/render_lib_pc/rl_generic_shader.h"

#include <algorithm>
#include <atomic>

#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/hash/hash_table.h"
#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib_pc/rl_generic_state_manager.h"
#include "lib/render_lib_pc/rl_generic_vertex_format_library.h"
#include "lib/render_lib_pc/rl_resource_manager.h"
#include "lib/render_lib_pc/rl_shader_file.h"
#include "platform/os/os.h"

namespace {

rl_live_counter g_shaders;
// Set while the pool is empty and its overflow has been counted, so that a
// run of failed takes counts once and the next release takes it back.
std::atomic<bool> g_pool_exhausted{false};

// The entries of one of the image's keyed tables and their count (null and
// 0 without an image).
const rl_shader_param_entry* shader_table_entries(const rl_shader_image* image, rl_shader_table table, int32_t* count)
{
    *count = 0;
    if (image == nullptr) {
        return nullptr;
    }
    switch (table) {
        case rl_shader_table::textures:
            *count = image->texture_count;
            return image->textures;
        case rl_shader_table::constants:
            *count = image->constant_count;
            return image->constants;
        case rl_shader_table::second_constants:
            *count = image->constant2_count;
            return image->constants2;
        case rl_shader_table::third_parameters:
            *count = image->param3_count;
            return image->params3;
    }
    return nullptr;
}

// The first entry of a table with the key, or null.
const rl_shader_param_entry* find_entry(const rl_shader_param_entry* table, int32_t count, uint32_t key)
{
    for (int32_t i = 0; table != nullptr && i < count; ++i) {
        if (table[i].key == key) {
            return &table[i];
        }
    }
    return nullptr;
}

int32_t entry_value(const rl_shader_param_entry* entry)
{
    return entry != nullptr ? int32_t(entry->value) : -1;
}

int32_t entry_size(const rl_shader_param_entry* entry)
{
    return entry != nullptr ? int32_t(entry->rows) * int32_t(entry->columns) : -1;
}

const rl_shader_prog* program_at(const rl_shader_program_entry* table, int8_t count, int16_t index)
{
    return table != nullptr && index >= 0 && index < count ? table[index].program : nullptr;
}

// 64-bit integer mixing of an address.
uint64_t mix_address(const void* address)
{
    uint64_t k = uint64_t(reinterpret_cast<uintptr_t>(address));
    k = (k << 21) - k - 1;
    k ^= k >> 24;
    k *= 265;
    k ^= k >> 14;
    k *= 21;
    k ^= k >> 28;
    k += k << 31;
    return k;
}

int input_layout_bucket(uint64_t key, int size)
{
    return int(key & uint64_t(size - 1));
}

// Layouts by (vertex format, vertex program) address; a null value is a
// combination the device refused.
struct input_layout_cache {
    os_critical_section lock;  // held through the whole lookup, the device call included
    data_hash_table<uint64_t, gpu::InputLayout*, input_layout_bucket, RL_INPUT_LAYOUT_ENTRIES, uint16_t> table;
};

input_layout_cache& layouts()
{
    static input_layout_cache cache;
    return cache;
}

void log_refused_layout(const rl_shader_prog* program, const gpu::InputElementDesc* elements, uint32_t count)
{
    debug_error(false, "always_on",
                "MARROWICK_LOG_SHADERS_LOADING: Creating input layout error for vertex shader [%s]\n", program->name);
    for (uint32_t i = 0; i < count; ++i) {
        const gpu::InputElementDesc& e = elements[i];
        debug_error(false, "always_on", "\t%s%d\tOffs: %d\tFmt: %d\n",
                    e.semantic_name != nullptr ? e.semantic_name : "", int(e.semantic_index),
                    int(e.aligned_byte_offset), int(e.format));
    }
}

}  // namespace

void rl_generic_shader::release()
{
    bool exhausted = true;
    if (g_pool_exhausted.compare_exchange_strong(exhausted, false)) {
        rl_renderer_take_back_overflow();
    }
    g_shaders.count_out();
    rl_factory_release(registration(), this);
}

rl_generic_shader* rl_generic_shader_alloc()
{
    void* const memory = rl_factory_pop(&rl_generic_shader::registration());
    if (memory == nullptr) {
        bool exhausted = false;
        if (g_pool_exhausted.compare_exchange_strong(exhausted, true)) {
            rl_renderer_count_overflow();
        }
        return nullptr;
    }
    g_shaders.count_in();
    return new (memory) rl_generic_shader();
}

int32_t rl_generic_shader_pass_index(const rl_shader_image* image, int32_t kind, int32_t argument)
{
    if (image == nullptr) {
        return 0;
    }
    const int32_t slot = rl_shader_pass_slot(kind);
    if (slot < 0) {
        return 0;
    }
    int32_t index = image->pass_start[slot];
    if (kind == RL_SHADER_NAMED_PASS_KIND && index >= 0) {
        index += argument;
    }
    return index < 0 || index >= image->pass_count ? 0 : index;
}

bool rl_generic_shader::init(const char* file_name, const rl_shader_image* shader_image)
{
    (void)file_name;
    image = shader_image;
    int32_t highest = 0;
    for (int32_t i = 0; image != nullptr && i < image->constant_count; ++i) {
        const rl_shader_param_entry& c = image->constants[i];
        highest = std::max(highest, int32_t(c.value) + int32_t(c.rows) * int32_t(c.columns) - 1);
    }
    register_span = 1 + highest;
    return image != nullptr;
}

void rl_generic_shader::select_pass(int32_t kind, int32_t argument)
{
    if (rl_state_manager* const manager = rl_get_state_manager()) {
        rl_state_manager_set_shader(manager, this, rl_generic_shader_pass_index(image, kind, argument));
    }
}

int32_t rl_generic_shader::table_count(rl_shader_table table) const
{
    int32_t count = 0;
    shader_table_entries(image, table, &count);
    return count;
}

int32_t rl_generic_shader::table_find(rl_shader_table table, uint32_t key) const
{
    int32_t count = 0;
    const rl_shader_param_entry* const entries = shader_table_entries(image, table, &count);
    return entries != nullptr ? entry_value(find_entry(entries, count, key)) : -1;
}

int32_t rl_generic_shader::table_entry_size(rl_shader_table table, uint32_t key) const
{
    if (table != rl_shader_table::constants && table != rl_shader_table::second_constants) {
        return -1;
    }
    int32_t count = 0;
    const rl_shader_param_entry* const entries = shader_table_entries(image, table, &count);
    return entries != nullptr ? entry_size(find_entry(entries, count, key)) : -1;
}

int32_t rl_generic_shader::pass_count() const
{
    return image != nullptr ? image->pass_count : 0;
}

bool rl_generic_shader::has_pass(int32_t kind, int32_t argument) const
{
    const int32_t bit = rl_shader_pass_flag_bit(kind);
    if (image == nullptr || bit < 0 || (image->pass_flags & (1u << bit)) == 0) {
        return false;
    }
    if (kind != RL_SHADER_NAMED_PASS_KIND) {
        return true;
    }
    const int32_t first = image->pass_start[rl_shader_pass_slot(kind)];
    return first != -1 && int64_t(first) + argument >= 0 && int64_t(first) + argument < image->pass_count;
}

int32_t rl_generic_shader::find_named_pass(uint32_t key) const
{
    if (image == nullptr) {
        return -1;
    }
    const int32_t first = image->pass_start[rl_shader_pass_slot(RL_SHADER_NAMED_PASS_KIND)];
    if (first < 0 || first >= image->pass_count) {
        return -1;
    }
    for (int32_t i = first; i < image->pass_count; ++i) {
        if (image->passes[i].name_key == key) {
            return i - first;
        }
    }
    return -1;
}

bool rl_generic_shader::test_option_flag(int32_t bit) const
{
    return image != nullptr && ((image->option_flags >> (uint32_t(bit) & 31u)) & 1u) != 0;
}

rl_pass_programs rl_generic_shader::pass_programs(int32_t pass) const
{
    if (image == nullptr || image->pass_count <= 0 || image->passes == nullptr) {
        return {};
    }
    const rl_shader_pass_entry& entry = image->passes[std::clamp(pass, 0, image->pass_count - 1)];
    return {program_at(image->vertex_programs, image->vertex_count, entry.vertex),
            program_at(image->geometry_programs, image->geometry_count, entry.geometry),
            program_at(image->pixel_programs, image->pixel_count, entry.pixel), nullptr};
}

gpu::InputLayout* rl_generic_shader_get_input_layout(const rl_generic_shader* shader, int32_t pass,
                                                     const rl_vertex_format_entry* format)
{
    if (shader == nullptr || format == nullptr) {
        return nullptr;
    }
    const rl_shader_prog* const program = shader->pass_programs(pass).vertex;
    if (program == nullptr) {
        return nullptr;
    }
    input_layout_cache& cache = layouts();
    const os_critical_section_scope hold(cache.lock);
    const uint64_t key = mix_address(format) ^ mix_address(program);
    if (gpu::InputLayout* const* const cached = cache.table.find_data(key)) {
        return *cached;
    }
    const uint32_t count = std::min(format->count, RL_INPUT_LAYOUT_MAX_ELEMENTS);
    gpu::InputLayout* layout = nullptr;
    gpu::Device* const device = rl_resource_manager_device();
    const gpu::HRESULT hr = device != nullptr ? device->CreateInputLayout(format->elements, count, program->bytecode,
                                                                          program->bytecode_size, &layout)
                                              : gpu::E_FAIL;
    if (gpu::FAILED(hr)) {
        layout = nullptr;
        log_refused_layout(program, format->elements, count);
    }
    if (!cache.table.add_with_data(key, layout)) {
        if (layout != nullptr) {
            layout->Release();
        }
        return nullptr;
    }
    return layout;
}

void rl_input_layout_cache_release()
{
    input_layout_cache& cache = layouts();
    const os_critical_section_scope hold(cache.lock);
    for (uint16_t i = cache.table.first(); i != cache.table.none; i = cache.table.next(i)) {
        if (gpu::InputLayout* const layout = cache.table.data_at(i)) {
            layout->Release();
        }
    }
    cache.table.clear();
}
