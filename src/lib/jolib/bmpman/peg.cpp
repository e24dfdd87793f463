#include "lib/jolib/bmpman/peg.h"

#include <cstdio>
#include <cstring>

#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/debug/content_refuse.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/hash/hash_table.h"
#include "lib/jolib/util/memory/allocator.h"

namespace {

// Bytes per 4x4 block for block-compressed formats, bytes per pixel for the
// others; 0 for a format the renderer does not know.
struct format_size {
    uint32_t bytes;
    bool block;
};

format_size peg_format_size(uint16_t format)
{
    switch (format) {
        case PEG_FORMAT_BC1:
            return {8, true};
        case PEG_FORMAT_BC2:
        case PEG_FORMAT_BC3:
        case PEG_FORMAT_BC5:
        case PEG_FORMAT_BC6H_UF:
        case PEG_FORMAT_BC7:
        case PEG_FORMAT_BC3_ALT:
            return {16, true};
        case PEG_FORMAT_B5G6R5:
        case PEG_FORMAT_B5G5R5A1:
            return {2, false};
        case PEG_FORMAT_B8G8R8A8:
        case PEG_FORMAT_R16G16F:
            return {4, false};
        case PEG_FORMAT_A8:
            return {1, false};
        default:
            return {0, false};
    }
}

struct extension_pair {
    const char* cpu;
    const char* gpu;
};

constexpr extension_pair k_families[] = {{".cpeg", ".gpeg"}, {".cvbm", ".gvbm"}, {".cvbl", ".gvbl"}};
constexpr const char* k_peg_platforms[] = {"_pc", "_ps2", "_ps3", "_xbox", "_xbox2", "_xb1", "_ps4"};

bool swap_extension(char* dest, size_t size, const char* path, bool to_gpu)
{
    if (dest == nullptr || path == nullptr || size == 0) {
        return false;
    }
    const char* dot = path_get_extension(path);
    if (*dot == 0) {
        return false;
    }
    for (const extension_pair& family : k_families) {
        for (const char* platform : k_peg_platforms) {
            char from[16];
            std::snprintf(from, sizeof from, "%s%s", to_gpu ? family.cpu : family.gpu, platform);
            if (string_equal_nocase(dot, from)) {
                const size_t stem = static_cast<size_t>(dot - path);
                const char* to = to_gpu ? family.gpu : family.cpu;
                const size_t to_size = std::strlen(to);
                const size_t suffix = std::strlen(platform);
                const size_t total = stem + to_size + suffix;
                if (total + 1 > size) {
                    return false;
                }
                std::memmove(dest, path, stem);
                std::memcpy(dest + stem, to, to_size);
                std::memcpy(dest + stem + to_size, platform, suffix);
                dest[total] = 0;
                return true;
            }
        }
    }
    const size_t length = std::strlen(path);
    if (length + 1 > size) {
        return false;
    }
    std::memmove(dest, path, length + 1);
    return true;
}

}  // namespace

uint32_t peg_platform_alignment(int32_t platform)
{
    constexpr uint32_t k_alignment[] = {16, 16, 128, 4096, 4096, 4096, 4096};
    if (platform < 0 || platform > 6) {
        return 0;
    }
    return k_alignment[platform];
}

uint64_t peg_frame_min_size(uint16_t width, uint16_t height, uint16_t format, uint8_t mip_count, bool cube)
{
    const format_size fs = peg_format_size(format);
    if (fs.bytes == 0 || width == 0 || height == 0) {
        return 0;
    }
    const uint32_t levels = mip_count == 0 ? 1 : mip_count;
    uint64_t total = 0;
    for (uint32_t level = 0; level < levels; ++level) {
        const uint64_t w = level < 16 ? (width >> level) : 0;
        const uint64_t h = level < 16 ? (height >> level) : 0;
        const uint64_t lw = w == 0 ? 1 : w;
        const uint64_t lh = h == 0 ? 1 : h;
        if (fs.block) {
            total += ((lw + 3) / 4) * ((lh + 3) / 4) * fs.bytes;
        } else {
            total += lw * lh * fs.bytes;
        }
    }
    return cube ? total * 6 : total;
}

bool peg_cpu_to_gpu_name(char* dest, size_t size, const char* path)
{
    return swap_extension(dest, size, path, true);
}

bool peg_gpu_to_cpu_name(char* dest, size_t size, const char* path)
{
    return swap_extension(dest, size, path, false);
}

namespace {

// The data base is the gpu block when one is given and the header size is 0
// or the cpu size; otherwise the data follows the description in the cpu
// block.
bool data_in_gpu_block(const peg_header* header, uint64_t cpu_size, const void* gpu)
{
    return gpu != nullptr && (header->header_size == 0 || header->header_size == cpu_size);
}

// The header's own fields against the size of the file they came from.
const char* peg_head_refusal(const peg_header& header, uint64_t file_size)
{
    if (header.signature != PEG_SIGNATURE) {
        return "not a peg (bad signature)";
    }
    if (header.version != PEG_VERSION) {
        return "peg version is not 13";
    }
    if (header.header_size > file_size) {
        return "header size lies past the end of the file";
    }
    return nullptr;
}

// Checks a loaded peg against its blocks; the reason it is refused, or null
// when it fits. Writes nothing.
const char* peg_fixup_refusal(void* cpu, uint64_t cpu_size, void* gpu, uint64_t gpu_size, bool resolve)
{
    if (cpu == nullptr || cpu_size < PEG_HEADER_SIZE) {
        return "shorter than a peg header";
    }
    if (reinterpret_cast<uintptr_t>(cpu) % 8 != 0) {
        return "header block not aligned to 8";
    }
    auto* header = static_cast<peg_header*>(cpu);
    if (const char* refusal = peg_head_refusal(*header, cpu_size)) {
        return refusal;
    }
    // A header size of 0 stands for the whole cpu file (the two-file form).
    const uint64_t header_limit = header->header_size == 0 ? cpu_size : header->header_size;
    const uint64_t names_start = PEG_HEADER_SIZE + uint64_t{PEG_ENTRY_SIZE} * header->entry_count;
    if (names_start > header_limit) {
        return "entries lie past the header size";
    }
    const bool data_in_gpu = data_in_gpu_block(header, cpu_size, gpu);
    const uint64_t data_limit = data_in_gpu ? gpu_size : cpu_size;

    const peg_entry* const entries = peg_entries(header);
    const char* const names = static_cast<const char*>(cpu);
    uint64_t name_at = names_start;
    uint32_t entry = 0;
    for (uint32_t group = 0; group < header->group_count; ++group) {
        if (entry >= header->entry_count) {
            return "more groups than entries";
        }
        const uint32_t frames = entries[entry].frame_count;
        if (frames == 0 || frames > header->entry_count - entry) {
            return "frame count of a group does not fit the entries";
        }
        if (name_at >= header_limit) {
            return "group names lie past the header size";
        }
        const void* end = std::memchr(names + name_at, 0, header_limit - name_at);
        if (end == nullptr) {
            return "group name not terminated";
        }
        name_at = static_cast<uint64_t>(static_cast<const char*>(end) - names) + 1;
        entry += frames;
    }
    if (entry != header->entry_count) {
        return "entries left over after the last group";
    }
    // Against the header block the data follows the description (the header
    // size, or the names' end when the field is 0): an offset inside it is
    // that of a two-file peg whose data file is not there, or whose header
    // file carries more bytes than its description, and would publish the
    // header itself as pixels.
    const uint64_t description_end = header->header_size != 0 ? header->header_size : name_at;
    for (uint32_t i = 0; i < header->entry_count; ++i) {
        const peg_entry& e = entries[i];
        const uint64_t needed =
            peg_frame_min_size(e.width, e.height, e.format, e.mip_count, (e.flags & PEG_ENTRY_CUBE) != 0);
        if (needed == 0) {
            return "entry of unknown format or zero size";
        }
        if (!resolve || (e.data.offset & 0xFFFFFFFFu) == PEG_NO_DATA) {
            continue;
        }
        if (!data_in_gpu && e.data.offset < description_end) {
            return "pixel data offset lies inside the header: the data file is missing or the header is damaged";
        }
        if (e.frame_size < needed) {
            return "frame size smaller than its pixels";
        }
        if (e.data.offset > data_limit || e.frame_size > data_limit - e.data.offset) {
            return "pixel data lies past the end of the data";
        }
    }
    return nullptr;
}

}  // namespace

bool peg_header_fixup(void* cpu, uint64_t cpu_size, void* gpu, uint64_t gpu_size, bool resolve, const char* source)
{
    // Every check runs before anything is written, so a refused peg is left
    // as it was loaded.
    if (const char* reason = peg_fixup_refusal(cpu, cpu_size, gpu, gpu_size, resolve)) {
        return content_refuse(source != nullptr ? source : "peg", "%s", reason);
    }
    auto* header = static_cast<peg_header*>(cpu);
    const bool data_in_gpu = data_in_gpu_block(header, cpu_size, gpu);
    uint8_t* const data_base = data_in_gpu ? static_cast<uint8_t*>(gpu) : static_cast<uint8_t*>(cpu);
    peg_entry* const entries = peg_entries(header);
    const char* const names = static_cast<const char*>(cpu);
    uint64_t name_at = PEG_HEADER_SIZE + uint64_t{PEG_ENTRY_SIZE} * header->entry_count;
    uint32_t entry = 0;
    for (uint32_t group = 0; group < header->group_count; ++group) {
        const char* name = names + name_at;
        name_at += std::strlen(name) + 1;
        const uint32_t frames = entries[entry].frame_count;
        for (uint32_t frame = 0; frame < frames; ++frame) {
            peg_entry& e = entries[entry + frame];
            // Every frame's runtime fields, not only the first's: the
            // renderer takes a texture handle there for its own.
            std::memset(e.runtime, 0, sizeof e.runtime);
            e.name.pointer = name;
            if (resolve && (e.data.offset & 0xFFFFFFFFu) != PEG_NO_DATA) {
                e.data.pointer = data_base + e.data.offset;
            } else {
                e.data.pointer = nullptr;
            }
        }
        entry += frames;
    }
    return true;
}

namespace {

// The registered pegs, keyed by file name without folder or extension.
// Changed only under the bitmap manager's lock.
using peg_table = str_data_hash_table<peg_file_record, PEG_TABLE_CAPACITY, PEG_TABLE_NAME_SIZE, uint16_t>;
peg_table g_peg_table;

// The table key of a name or path: the file name without its folder and
// extension. False when it does not fit.
bool peg_table_key(char (&key)[PEG_TABLE_NAME_SIZE], const char* name)
{
    return name != nullptr && path_get_basename(key, sizeof key, name) && key[0] != 0;
}

// The same for a peg being added: a name the table cannot key is refused.
bool peg_table_key_of_file(char (&key)[PEG_TABLE_NAME_SIZE], const char* name)
{
    return peg_table_key(key, name) ||
           content_refuse(name, "file name does not fit the peg table (%u characters at most)",
                          PEG_TABLE_NAME_SIZE - 1);
}

// Gives a block back to its allocator: freed when it can free, else the
// stack is rolled back to where it stood before the block.
void give_back(v_allocator* allocator, void* block, uint64_t top_before)
{
    if (block == nullptr) {
        return;
    }
    if (allocator->supports_free()) {
        allocator->free(block);
    } else if (allocator->is_stack_pool()) {
        allocator->release_to(top_before);
    }
}

// Reads a whole file into a block of `allocator`. False when it cannot be
// opened, read or allocated (a block already taken is still handed out);
// an empty file gives true and a null block.
bool read_whole(const char* path, v_allocator* allocator, uint64_t alignment, void** block, uint64_t* size)
{
    *block = nullptr;
    *size = 0;
    cfile_handle* file = cfile_open(path, "rb");
    if (file == nullptr) {
        return content_refuse(path, "cannot be opened");
    }
    const uint64_t length = cfile_length(file);
    if (length == 0) {
        cfile_close(file);
        return true;
    }
    void* data = allocator->alloc(length, alignment);
    if (data == nullptr || data == ALLOCATOR_EMPTY_ALLOC) {
        cfile_close(file);
        return content_refuse(path, "no room for its %llu bytes", static_cast<unsigned long long>(length));
    }
    // The block is handed out even when the read fails, so that the caller
    // gives it back.
    *block = data;
    *size = length;
    const bool read = cfile_read(data, length, file) == length;
    cfile_close(file);
    return read || content_refuse(path, "short read");
}

}  // namespace

peg_header* peg_file_load(const char* path, v_allocator* allocator)
{
    if (path == nullptr || allocator == nullptr) {
        content_refuse(path, "no path or no allocator to read the peg description into");
        return nullptr;
    }
    cfile_handle* file = cfile_open(path, "rb");
    if (file == nullptr) {
        content_refuse(path, "cannot be opened");
        return nullptr;
    }
    peg_header first{};
    const uint64_t length = cfile_length(file);
    const bool whole = cfile_read(&first, sizeof first, file) == sizeof first;
    // A header size of 0 stands for the whole file, as in the fix-up.
    const uint64_t description = first.header_size == 0 ? length : first.header_size;
    const char* refusal = whole ? peg_head_refusal(first, length) : "shorter than a peg header";
    if (refusal == nullptr && description < PEG_HEADER_SIZE) {
        refusal = "header size smaller than the peg header";
    }
    if (refusal != nullptr) {
        cfile_close(file);
        content_refuse(path, "%s", refusal);
        return nullptr;
    }
    const uint64_t top = allocator->used_bytes();
    auto* block = static_cast<uint8_t*>(allocator->alloc(description, 8));
    if (block == nullptr || block == ALLOCATOR_EMPTY_ALLOC) {
        cfile_close(file);
        content_refuse(path, "no room for its %llu-byte description", static_cast<unsigned long long>(description));
        return nullptr;
    }
    std::memcpy(block, &first, sizeof first);
    const uint64_t rest = description - PEG_HEADER_SIZE;
    const bool read = cfile_read(block + PEG_HEADER_SIZE, rest, file) == rest;
    cfile_close(file);
    if (!read || !peg_header_fixup(block, description, nullptr, 0, false, path)) {
        if (!read) {
            content_refuse(path, "short read of its description");
        }
        give_back(allocator, block, top);
        return nullptr;
    }
    return reinterpret_cast<peg_header*>(block);
}

bool peg_load(const char* cpu_path, v_allocator* allocator, bool register_peg, void** cpu_block, uint64_t* cpu_size,
              void** gpu_block)
{
    if (cpu_block != nullptr) {
        *cpu_block = nullptr;
    }
    if (gpu_block != nullptr) {
        *gpu_block = nullptr;
    }
    if (cpu_size != nullptr) {
        *cpu_size = 0;
    }
    if (cpu_path == nullptr || allocator == nullptr) {
        return content_refuse(cpu_path, "no path or no allocator to load the peg into");
    }
    char gpu_path[512];
    const bool has_gpu = peg_cpu_to_gpu_name(gpu_path, sizeof gpu_path, cpu_path) &&
                         std::strcmp(gpu_path, cpu_path) != 0 && cfile_exists(gpu_path);
    v_allocator* gpu_allocator = allocator->second_pool() != nullptr ? allocator->second_pool() : allocator;

    const uint64_t cpu_top = allocator->used_bytes();
    void* cpu = nullptr;
    uint64_t cpu_bytes = 0;
    if (!read_whole(cpu_path, allocator, has_gpu ? 8 : 16, &cpu, &cpu_bytes)) {
        give_back(allocator, cpu, cpu_top);
        return false;
    }
    if (cpu == nullptr) {
        return content_refuse(cpu_path, "empty file");
    }
    const uint64_t gpu_top = gpu_allocator->used_bytes();
    void* gpu = nullptr;
    uint64_t gpu_bytes = 0;
    if (has_gpu && !read_whole(gpu_path, gpu_allocator, 16, &gpu, &gpu_bytes)) {
        give_back(gpu_allocator, gpu, gpu_top);
        give_back(allocator, cpu, cpu_top);
        return false;
    }
    // Added under its path, so that a refusal names the file; the table
    // keys it by the file name alone.
    char key[PEG_TABLE_NAME_SIZE];
    if (!peg_table_key_of_file(key, cpu_path) ||
        !peg_file_add(cpu_path, cpu, cpu_bytes, gpu, gpu_bytes, register_peg)) {
        give_back(gpu_allocator, gpu, gpu_top);
        give_back(allocator, cpu, cpu_top);
        return false;
    }
    if (cpu_block != nullptr) {
        *cpu_block = cpu;
    }
    if (cpu_size != nullptr) {
        *cpu_size = cpu_bytes;
    }
    if (gpu_block != nullptr) {
        *gpu_block = gpu;
    }
    return true;
}

bool peg_file_add(const char* name, void* cpu, uint64_t cpu_size, void* gpu, uint64_t gpu_size, bool register_peg)
{
    if (!register_peg) {
        return peg_header_fixup(cpu, cpu_size, gpu, gpu_size, true, name);
    }
    char key[PEG_TABLE_NAME_SIZE];
    if (!peg_table_key_of_file(key, name)) {
        return false;
    }
    bmpman_lock();
    peg_file_record record{};
    std::memcpy(record.name, key, sizeof key);
    if (!g_peg_table.add_with_data(key, record)) {
        const bool present = g_peg_table.find_data(key) != nullptr;
        bmpman_unlock();
        return content_refuse(name, present ? "a peg of this name is registered already" : "the peg table is full");
    }
    if (!peg_header_fixup(cpu, cpu_size, gpu, gpu_size, true, name)) {
        g_peg_table.remove(key);
        bmpman_unlock();
        return false;
    }
    auto* header = static_cast<peg_header*>(cpu);
    peg_file_record* stored = g_peg_table.find_data(key);
    stored->header = header;
    stored->size = uint64_t{header->header_size} + header->data_size;
    header->flags |= PEG_HEADER_REGISTERED;
    peg_publish(header, false);
    bmpman_unlock();
    return true;
}

bool peg_file_add_untracked(void* cpu, uint64_t cpu_size, void* gpu, uint64_t gpu_size, const char* name,
                            bool persistent)
{
    if (!peg_header_fixup(cpu, cpu_size, gpu, gpu_size, true, name)) {
        return false;
    }
    peg_publish(static_cast<peg_header*>(cpu), persistent);
    return true;
}

const peg_file_record* peg_file_find(const char* name)
{
    char key[PEG_TABLE_NAME_SIZE];
    if (!peg_table_key(key, name)) {
        return nullptr;
    }
    bmpman_lock();
    const peg_file_record* record = g_peg_table.find_data(key);
    bmpman_unlock();
    return record;
}

bool peg_file_unload(const char* name)
{
    char key[PEG_TABLE_NAME_SIZE];
    if (!peg_table_key(key, name)) {
        return false;
    }
    bmpman_lock();
    peg_file_record* record = g_peg_table.find_data(key);
    if (record == nullptr) {
        bmpman_unlock();
        return false;
    }
    peg_withdraw(record->header);
    record->header->flags &= static_cast<uint16_t>(~PEG_HEADER_REGISTERED);
    g_peg_table.remove(key);
    bmpman_unlock();
    return true;
}

void peg_file_withdraw(peg_header* header, const char*)
{
    peg_withdraw(header);
}

void peg_file_table_clear()
{
    bmpman_lock();
    g_peg_table.clear();
    bmpman_unlock();
}
