#include "lib/render_lib_pc/rl_shader_file.h"

#include <cstring>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/hash/checksum.h"
#include "lib/jolib/util/hash/hash_table.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib_pc/rl_generic_shader.h"
#include "lib/render_lib_pc/rl_resource_manager.h"
#include "lib/render_lib_pc/rl_shader_pools.h"

namespace {

constexpr uint64_t k_image_alignment = 8;
constexpr uint64_t k_bytecode_alignment = 16;
constexpr uint64_t k_table_alignment = 16;
constexpr uint64_t k_param_entry_bytes = 8;
constexpr uint64_t k_program_entry_bytes = 8;
constexpr uint64_t k_pass_entry_bytes = 16;

// Header slot of each pass kind's pass and its flag bit; -1 for kind 1.
constexpr int8_t k_pass_slots[RL_SHADER_PASS_KINDS] = {0, -1, 2, 14, 4, 5, 6, 7, 1, 3, 8, 9, 10, 11, 12, 13};
constexpr int8_t k_pass_flag_bits[RL_SHADER_PASS_KINDS] = {0, -1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 8, 13, 14, 15};

// Resource-pool kinds of the program pools, in pool order.
constexpr uint32_t k_device_kinds[RL_PROGRAM_POOL_KINDS] = {RL_SHADER_VERTEX, RL_SHADER_GEOMETRY, RL_SHADER_PIXEL,
                                                            RL_SHADER_COMPUTE};
const char* const k_pool_names[RL_PROGRAM_POOL_KINDS] = {"vertex", "geometry", "pixel", "compute"};

int shader_checksum_bucket(uint32_t key, int size)
{
    return size > 0 ? int(key % uint32_t(size)) : 0;
}

using dedup_table =
    data_hash_table<uint32_t, rl_shader_prog*, shader_checksum_bucket, RL_SHADER_DEDUP_BUCKETS, uint16_t>;

// Records are taken in order and only ever given back all at once (or the
// last one, when its bytecode could not be copied).
struct program_pool {
    rl_shader_prog records[RL_SHADER_PROGRAM_RECORDS];
    int32_t used = 0;
    dedup_table dedup;
};

struct file_entry {
    char name[RL_SHADER_FILE_NAME_MAX + 1];
    const rl_shader_image* image;
};

struct shader_files {
    program_pool pools[RL_PROGRAM_POOL_KINDS];
    int32_t capacity = RL_SHADER_PROGRAM_RECORDS;
    file_entry files[RL_SHADER_FILES];
    int32_t file_count = 0;
};

shader_files& state()
{
    static shader_files* const files = new shader_files();  // large: never on a stack or in a static's init order
    return *files;
}

// Where each table lies in the file, checked against the file's size.
struct file_layout {
    uint64_t textures, constants, constants2, params3, table5;
    uint64_t programs[3];  // vertex, geometry, pixel tables
    uint64_t passes;
    uint64_t image_size;
};

template <class T>
T read_at(const uint8_t* bytes, uint64_t offset)
{
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// Places one table after `*end` and moves `*end` past it.
uint64_t place_table(uint64_t* end, int64_t count, uint64_t entry_bytes)
{
    const uint64_t start = round_up(*end, k_table_alignment);
    *end = start + uint64_t(count) * entry_bytes;
    return start;
}

// False when a count is negative, a table or blob lies outside the file, or
// a pass names a program its table does not have.
bool check_layout(const uint8_t* bytes, uint64_t size, const rl_shader_image& header, file_layout* out)
{
    const int64_t counts[] = {header.texture_count,  header.constant_count, header.constant2_count,
                              header.param3_count,   header.table5_count,   header.vertex_count,
                              header.geometry_count, header.pixel_count,    header.pass_count};
    for (const int64_t count : counts) {
        if (count < 0) {
            return false;
        }
    }
    uint64_t end = RL_SHADER_FILE_HEADER_BYTES;
    out->textures = place_table(&end, header.texture_count, k_param_entry_bytes);
    out->constants = place_table(&end, header.constant_count, k_param_entry_bytes);
    out->constants2 = place_table(&end, header.constant2_count, k_param_entry_bytes);
    out->params3 = place_table(&end, header.param3_count, k_param_entry_bytes);
    out->table5 = place_table(&end, header.table5_count, k_param_entry_bytes);
    const int8_t program_counts[3] = {header.vertex_count, header.geometry_count, header.pixel_count};
    for (int k = 0; k < 3; ++k) {
        out->programs[k] = place_table(&end, program_counts[k], k_program_entry_bytes);
    }
    out->passes = place_table(&end, header.pass_count, k_pass_entry_bytes);
    out->image_size = round_up(end, k_table_alignment);
    if (out->image_size > size) {
        return false;
    }
    uint64_t blob = out->image_size;
    for (int k = 0; k < 3; ++k) {
        for (int32_t i = 0; i < program_counts[k]; ++i) {
            const uint64_t length = read_at<uint64_t>(bytes, out->programs[k] + uint64_t(i) * k_program_entry_bytes);
            if (length == 0) {
                continue;
            }
            if (blob > size || length > size - blob) {
                return false;
            }
            blob = round_up(blob + length, k_bytecode_alignment);
        }
    }
    for (int32_t p = 0; p < header.pass_count; ++p) {
        const uint64_t at = out->passes + uint64_t(p) * k_pass_entry_bytes;
        for (int k = 0; k < 3; ++k) {
            const int16_t index = read_at<int16_t>(bytes, at + uint64_t(k) * 2);
            if (index < -1 || index >= program_counts[k]) {
                return false;
            }
        }
    }
    return true;
}

// The record of a blob: the one already made from the same key, or a new
// one with a copy of the bytes; null (with the pool's diagnostic) when the
// pool is exhausted or the copy cannot be had.
rl_shader_prog* program_for(int32_t kind, const char* file_name, const uint8_t* blob, uint64_t length)
{
    shader_files& files = state();
    program_pool& pool = files.pools[kind];
    const uint32_t checksum = checksum_data(blob, length, 0);
    const uint32_t key = kind == RL_PROGRAM_POOL_VERTEX ? checksum_str_value(file_name, checksum) : checksum;
    if (rl_shader_prog* const* const shared = pool.dedup.find_data(key)) {
        return *shared;
    }
    if (pool.used >= files.capacity) {
        debug_error(false, "always_on", "Out of %s shaders loading shader file %s.", k_pool_names[kind], file_name);
        return nullptr;
    }
    void* const copy = rl_shader_pool()->alloc(length, k_bytecode_alignment);
    if (copy == nullptr) {
        debug_error(false, "always_on", "Out of shader mempool loading shader file %s.", file_name);
        return nullptr;
    }
    std::memcpy(copy, blob, length);
    rl_shader_prog* const record = &pool.records[pool.used++];
    *record = {};
    record->bytecode_size = uint32_t(length);
    record->bytecode = static_cast<const uint8_t*>(copy);
    record->checksum = checksum;
    std::strncpy(record->name, file_name, RL_SHADER_PROGRAM_NAME_SIZE - 1);
    record->name[RL_SHADER_PROGRAM_NAME_SIZE - 1] = '\0';
    record->device_handle = RL_NULL_HANDLE;
    pool.dedup.add_with_data(key, record);  // a full table only loses sharing
    return record;
}

const rl_shader_image* refuse(mempool* base, uint64_t mark, const char* format, const char* name)
{
    base->release_to(mark);
    debug_error(false, "always_on", format, name);
    return nullptr;
}

}  // namespace

int32_t rl_shader_pass_slot(int32_t kind)
{
    return kind >= 0 && kind < RL_SHADER_PASS_KINDS ? k_pass_slots[kind] : -1;
}

int32_t rl_shader_pass_flag_bit(int32_t kind)
{
    return kind >= 0 && kind < RL_SHADER_PASS_KINDS ? k_pass_flag_bits[kind] : -1;
}

const rl_shader_image* rl_shader_library_file_load(const char* file_name, const void* data, size_t size)
{
    const char* const name = file_name != nullptr ? file_name : "";
    if (std::strlen(name) > size_t(RL_SHADER_FILE_NAME_MAX)) {
        // A cut name could collide with another file's.
        debug_error(false, "always_on", "Shader file name %s is longer than %d characters.", name,
                    RL_SHADER_FILE_NAME_MAX);
        return nullptr;
    }
    mempool* const base = rl_shader_base_pool();
    const uint64_t mark = base->set_mark();
    const uint8_t* const bytes = static_cast<const uint8_t*>(data);
    if (bytes == nullptr || size < RL_SHADER_FILE_HEADER_BYTES || read_at<uint32_t>(bytes, 0) != RL_SHADER_FILE_MAGIC) {
        return refuse(base, mark, "%s is not a shader file!", name);
    }
    rl_shader_image header;
    std::memcpy(&header, bytes, sizeof header);
    if (header.version < RL_SHADER_FILE_MIN_VERSION) {
        base->release_to(mark);
        debug_error(false, "always_on",
                    "%s is an out-of-date shader version (%d), min compatible version = %d, it needs to be "
                    "recrunched.",
                    name, header.version, RL_SHADER_FILE_MIN_VERSION);
        return nullptr;
    }
    file_layout layout;
    if (!check_layout(bytes, size, header, &layout)) {
        return refuse(base, mark, "%s is truncated or corrupt.", name);
    }
    if (!base->can_alloc(layout.image_size, k_image_alignment)) {
        return refuse(base, mark, "Shader base mempool size needs to be increased! Could not load (%s).", name);
    }
    uint8_t* const copy = static_cast<uint8_t*>(base->alloc(layout.image_size, k_image_alignment));
    if (copy == nullptr) {
        return refuse(base, mark, "Shader base mempool size needs to be increased! Could not load (%s).", name);
    }
    std::memcpy(copy, bytes, layout.image_size);
    auto* const image = reinterpret_cast<rl_shader_image*>(copy);
    image->textures = reinterpret_cast<rl_shader_param_entry*>(copy + layout.textures);
    image->constants = reinterpret_cast<rl_shader_param_entry*>(copy + layout.constants);
    image->constants2 = reinterpret_cast<rl_shader_param_entry*>(copy + layout.constants2);
    image->params3 = reinterpret_cast<rl_shader_param_entry*>(copy + layout.params3);
    image->table5 = reinterpret_cast<uint64_t*>(copy + layout.table5);
    rl_shader_program_entry* const tables[3] = {reinterpret_cast<rl_shader_program_entry*>(copy + layout.programs[0]),
                                                reinterpret_cast<rl_shader_program_entry*>(copy + layout.programs[1]),
                                                reinterpret_cast<rl_shader_program_entry*>(copy + layout.programs[2])};
    image->vertex_programs = tables[0];
    image->geometry_programs = tables[1];
    image->pixel_programs = tables[2];
    image->passes = reinterpret_cast<rl_shader_pass_entry*>(copy + layout.passes);

    const int8_t counts[3] = {header.vertex_count, header.geometry_count, header.pixel_count};
    uint64_t blob = layout.image_size;
    for (int32_t kind = 0; kind < 3; ++kind) {
        for (int32_t i = 0; i < counts[kind]; ++i) {
            const uint64_t length = tables[kind][i].length;
            tables[kind][i].program = nullptr;
            if (length == 0) {
                continue;
            }
            tables[kind][i].program = program_for(kind, name, bytes + blob, length);
            blob = round_up(blob + length, k_bytecode_alignment);
        }
    }
    shader_files& files = state();
    if (files.file_count >= RL_SHADER_FILES) {
        base->release_to(mark);
        return nullptr;
    }
    file_entry& entry = files.files[files.file_count++];
    std::memcpy(entry.name, name, std::strlen(name) + 1);
    entry.image = image;
    return image;
}

uint8_t* rl_shader_read_file(const char* path, uint64_t* size)
{
    cfile_handle* const file = cfile_open(path, "rb");
    if (file == nullptr) {
        return nullptr;
    }
    const uint64_t length = cfile_length(file);
    auto* const data = static_cast<uint8_t*>(heap_alloc_locked(length != 0 ? length : 1, k_bytecode_alignment));
    const bool read = data != nullptr && cfile_read(data, length, file) == length;
    cfile_close(file);
    if (!read) {
        heap_free_locked(data);
        return nullptr;
    }
    *size = length;
    return data;
}

bool rl_shader_library_create_programs()
{
    shader_files& files = state();
    for (int32_t kind = 0; kind < RL_PROGRAM_POOL_KINDS; ++kind) {
        program_pool& pool = files.pools[kind];
        for (int32_t i = 0; i < pool.used; ++i) {
            rl_shader_prog& record = pool.records[i];
            if (record.device_handle == RL_NULL_HANDLE) {
                record.device_handle =
                    rl_shader_object_create(k_device_kinds[kind], record.bytecode, record.bytecode_size, record.name);
            }
        }
    }
    rl_shader_library* const library = rl_shader_library::instance();
    for (int32_t i = 0; i < files.file_count; ++i) {
        rl_generic_shader* const shader = rl_generic_shader_alloc();
        if (shader == nullptr) {
            return false;
        }
        const file_entry& entry = files.files[i];
        if (!shader->init(entry.name, entry.image) || library == nullptr ||
            !rl_shader_library_register_shader(library, entry.name, shader)) {
            shader->release();
        }
    }
    return true;
}

int32_t rl_shader_file_count()
{
    return state().file_count;
}

const char* rl_shader_file_name(int32_t index)
{
    return index >= 0 && index < state().file_count ? state().files[index].name : nullptr;
}

const rl_shader_image* rl_shader_file_image(int32_t index)
{
    return index >= 0 && index < state().file_count ? state().files[index].image : nullptr;
}

int32_t rl_shader_program_pool_used(int32_t pool_kind)
{
    return pool_kind >= 0 && pool_kind < RL_PROGRAM_POOL_KINDS ? state().pools[pool_kind].used : 0;
}

void rl_shader_program_pools_set_capacity(int32_t capacity)
{
    state().capacity = capacity < 0 ? 0 : (capacity > RL_SHADER_PROGRAM_RECORDS ? RL_SHADER_PROGRAM_RECORDS : capacity);
}

void rl_shader_files_release_all()
{
    shader_files& files = state();
    for (program_pool& pool : files.pools) {
        for (int32_t i = 0; i < pool.used; ++i) {
            if (pool.records[i].device_handle != RL_NULL_HANDLE) {
                rl_shader_object_release(pool.records[i].device_handle);
            }
        }
        pool.used = 0;
        pool.dedup.clear();
    }
    files.file_count = 0;
}
