#include "lib/jolib/bmpman/peg_assembly.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "lib/jolib/bmpman/peg.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/bytes.h"

namespace {

constexpr uint32_t k_key_size = 64;

// Source pegs by path, valued with their header size plus data size.
using name_table = str_data_hash_table<uint64_t, 2048, k_key_size, uint16_t>;

struct list_item {
    const char* path;          // as stored in the name table
    const peg_header* header;  // the source description the entry belongs to
    const peg_entry* entry;
    // The group's first frame. Only the first entry's frame count counts:
    // what a file keeps in the others' is not looked at.
    bool first;
};

struct assembly {
    bool running = false;
    int32_t platform = 0;
    v_allocator* work = nullptr;
    v_allocator* work_second = nullptr;
    uint64_t work_mark = 0;
    uint64_t work_second_mark = 0;
    v_allocator* output = nullptr;
    name_table* names = nullptr;
    list_item* list = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
    const peg_assemble_exclude_table* exclude = nullptr;
    peg_assemble_message_hook hook = nullptr;
};

assembly g_asm;

// The group name with its extension replaced by the streamed-bitmap one of
// the platform (low resolution or full size).
bool make_key(char (&key)[k_key_size], const char* name, bool low_res, int32_t platform)
{
    static constexpr const char* k_platforms[] = {"_pc", "_ps2", "_ps3", "_xbox", "_xbox2", "_xb1", "_ps4"};
    const size_t stem = static_cast<size_t>(path_get_extension(name) - name);
    const int n = std::snprintf(key, sizeof key, "%.*s%s%s", static_cast<int>(stem), name, low_res ? ".cvbl" : ".cvbm",
                                k_platforms[platform]);
    return n > 0 && static_cast<size_t>(n) < sizeof key;
}

bool excluded(const char* key)
{
    return g_asm.exclude != nullptr && g_asm.exclude->find(key) != peg_assemble_exclude_table::none;
}

bool listed(const char* key)
{
    return g_asm.names->find(key) != name_table::none;
}

// Removes every item of a path, keeping the order of the others: groups'
// frames stay together and in order.
void unlist(const char* path)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < g_asm.count; ++i) {
        if (!string_equal_nocase(g_asm.list[i].path, path)) {
            g_asm.list[kept++] = g_asm.list[i];
        }
    }
    g_asm.count = kept;
}

void peg_assemble_add_header(const char* path, const peg_header* header)
{
    const peg_entry* entries = peg_entries(header);
    uint32_t e = 0;
    for (uint32_t g = 0; g < header->group_count; ++g) {
        const peg_entry& first = entries[e];
        const uint32_t frames = first.frame_count;
        e += frames;
        const bool low_res = (first.flags & PEG_ENTRY_LOW_RES) != 0;
        char key[k_key_size];
        char other[k_key_size];
        if (!make_key(key, first.name.pointer, low_res, g_asm.platform) ||
            !make_key(other, first.name.pointer, !low_res, g_asm.platform)) {
            continue;
        }
        if (listed(key) || excluded(key)) {
            continue;
        }
        if (low_res) {
            if (listed(other)) {
                continue;
            }
        } else if (listed(other)) {
            unlist(other);
            g_asm.names->remove(other);
        }
        // A group is listed whole or not at all: a cut group would make a
        // header whose frame counts do not add up.
        if (g_asm.count + frames > g_asm.capacity) {
            continue;
        }
        g_asm.names->add_with_data(path, uint64_t{header->header_size} + header->data_size);
        const uint16_t at = g_asm.names->find(path);
        if (at == name_table::none) {
            continue;
        }
        const char* stored = g_asm.names->key_buffers[at];
        for (uint32_t f = 0; f < frames; ++f) {
            g_asm.list[g_asm.count++] = {stored, header, &first + f, f == 0};
        }
    }
}

void finish()
{
    if (g_asm.names != nullptr) {
        g_asm.names->~name_table();
    }
    g_asm.work->release_to(g_asm.work_mark);
    if (g_asm.work_second != nullptr) {
        g_asm.work_second->release_to(g_asm.work_second_mark);
    }
    // The exclude table and the message hook outlive an assembly.
    const peg_assemble_exclude_table* exclude = g_asm.exclude;
    const peg_assemble_message_hook hook = g_asm.hook;
    g_asm = assembly{};
    g_asm.exclude = exclude;
    g_asm.hook = hook;
}

struct sizes {
    uint64_t header;
    uint64_t data;
    uint32_t groups;
};

sizes peg_assemble_sizes(uint64_t alignment)
{
    sizes s{PEG_HEADER_SIZE, 0, 0};
    for (uint32_t i = 0; i < g_asm.count; ++i) {
        const peg_entry* e = g_asm.list[i].entry;
        if (g_asm.list[i].first) {
            s.header += std::strlen(e->name.pointer) + 1 + uint64_t{e->frame_count} * PEG_ENTRY_SIZE;
            ++s.groups;
        }
        s.data += round_up(e->frame_size, alignment);
    }
    return s;
}

void message(const char* format, uint64_t a, uint64_t b, uint64_t c, uint64_t d, bool two)
{
    if (g_asm.hook == nullptr) {
        return;
    }
    char texts[4][24];
    std::snprintf(texts[0], sizeof texts[0], "%" PRIu64, a);
    std::snprintf(texts[1], sizeof texts[1], "%" PRIu64, b);
    std::snprintf(texts[2], sizeof texts[2], "%" PRIu64, c);
    std::snprintf(texts[3], sizeof texts[3], "%" PRIu64, d);
    if (two) {
        g_asm.hook(format, texts[0], texts[1], texts[2], texts[3]);
    } else {
        g_asm.hook(format, texts[0], texts[2]);
    }
}

// A reloaded source entry must still be the one described when it was added:
// the file may have changed between the two reads.
bool same_entry(const peg_entry& described, const peg_entry& loaded)
{
    return described.width == loaded.width && described.height == loaded.height && described.format == loaded.format &&
           described.flags == loaded.flags && described.frame_count == loaded.frame_count &&
           described.mip_count == loaded.mip_count && described.frame_size == loaded.frame_size &&
           std::strcmp(described.name.pointer, loaded.name.pointer) == 0;
}

// Copies the pixel data of every listed frame to its new place, one source
// group at a time.
bool peg_assemble_copy_data(peg_entry* out)
{
    for (uint32_t i = 0; i < g_asm.count;) {
        const list_item& item = g_asm.list[i];
        const uint32_t frames = item.entry->frame_count;
        const uint64_t top = g_asm.work->used_bytes();
        const uint64_t second_top = g_asm.work_second != nullptr ? g_asm.work_second->used_bytes() : 0;
        void* cpu = nullptr;
        bool ok = peg_load(item.path, g_asm.work, false, &cpu);
        if (ok) {
            const auto* loaded = static_cast<const peg_header*>(cpu);
            const size_t index = static_cast<size_t>(item.entry - peg_entries(item.header));
            ok = index + frames <= loaded->entry_count;
            for (uint32_t f = 0; ok && f < frames; ++f) {
                const peg_entry& source = peg_entries(loaded)[index + f];
                ok = same_entry(*g_asm.list[i + f].entry, source);
                if (!ok) {
                    break;
                }
                if (source.data.pointer == nullptr) {
                    out[i + f].data.pointer = nullptr;
                } else if (source.frame_size != 0) {
                    std::memcpy(out[i + f].data.pointer, source.data.pointer, source.frame_size);
                }
            }
        }
        g_asm.work->release_to(top);
        if (g_asm.work_second != nullptr) {
            g_asm.work_second->release_to(second_top);
        }
        if (!ok) {
            return false;
        }
        i += frames;
    }
    return true;
}

}  // namespace

bool peg_assemble_begin(int32_t platform, v_allocator* work, v_allocator* output)
{
    if (g_asm.running || work == nullptr || output == nullptr || !work->is_stack_pool() ||
        peg_platform_alignment(platform) == 0) {
        return false;
    }
    v_allocator* second = work->is_split() ? work->second_pool() : nullptr;
    const uint64_t mark = work->set_mark();
    const uint64_t second_mark = second != nullptr ? second->set_mark() : 0;
    void* table = work->alloc(sizeof(name_table), alignof(name_table));
    void* list = work->alloc(uint64_t{PEG_ASSEMBLE_LIST_CAPACITY} * sizeof(list_item), alignof(list_item));
    if (table == nullptr || list == nullptr) {
        work->release_to(mark);
        return false;
    }
    g_asm.running = true;
    g_asm.platform = platform;
    g_asm.work = work;
    g_asm.work_second = second;
    g_asm.work_mark = mark;
    g_asm.work_second_mark = second_mark;
    g_asm.output = output;
    g_asm.names = new (table) name_table();
    g_asm.list = static_cast<list_item*>(list);
    g_asm.count = 0;
    g_asm.capacity = PEG_ASSEMBLE_LIST_CAPACITY;
    return true;
}

void peg_assemble_set_exclude(const peg_assemble_exclude_table* table)
{
    g_asm.exclude = table;
}

void peg_assemble_set_message_hook(peg_assemble_message_hook hook)
{
    g_asm.hook = hook;
}

void peg_assemble_add_file(const char* path)
{
    if (!g_asm.running || path == nullptr) {
        return;
    }
    // The path is kept as a name-table key and read again at the end: one
    // that the key would cut could not be found again.
    char cpu_path[k_key_size];
    if (!peg_gpu_to_cpu_name(cpu_path, sizeof cpu_path, path)) {
        return;
    }
    const peg_header* header = peg_file_load(cpu_path, g_asm.work);
    if (header != nullptr) {
        peg_assemble_add_header(cpu_path, header);
    }
}

bool peg_assemble_contains(const char* name)
{
    return g_asm.running && name != nullptr && listed(name);
}

bool peg_assemble_end(peg_assemble_output* output, bool write_offsets)
{
    if (!g_asm.running || output == nullptr) {
        return false;
    }
    *output = {};
    const uint64_t alignment = peg_platform_alignment(g_asm.platform);
    const sizes s = peg_assemble_sizes(alignment);
    v_allocator* out = g_asm.output;
    v_allocator* out_second = out->second_pool();
    const bool two_blocks = out_second != nullptr;
    const uint64_t padded_header = round_up(s.header, alignment);

    if (two_blocks) {
        if (!out->can_alloc_pair(s.header, s.data, 4, 16)) {
            message("out of space. (requested %s / %s) (available %s / %s)\n", s.header, s.data, out->free_bytes(),
                    out_second->free_bytes(), true);
            finish();
            return false;
        }
    } else if (!out->can_alloc(padded_header + s.data, 16)) {
        message("out of space. (requested %s) (available %s)\n", padded_header + s.data, 0, out->free_bytes(), 0,
                false);
        finish();
        return false;
    }

    const uint64_t out_top = out->used_bytes();
    const uint64_t out_second_top = two_blocks ? out_second->used_bytes() : 0;
    uint8_t* header_block = nullptr;
    uint8_t* data_block = nullptr;
    if (two_blocks) {
        header_block = static_cast<uint8_t*>(out->alloc(s.header, 4));
        data_block = s.data != 0 ? static_cast<uint8_t*>(out_second->alloc(s.data, 16)) : nullptr;
    } else {
        header_block = static_cast<uint8_t*>(out->alloc(padded_header + s.data, 16));
        data_block = header_block != nullptr && s.data != 0 ? header_block + padded_header : nullptr;
    }
    auto give_back = [&]() {
        if (out->supports_free()) {
            if (header_block != nullptr) {
                out->free(header_block);
            }
            if (two_blocks && data_block != nullptr) {
                out_second->free(data_block);
            }
        } else {
            out->release_to(out_top);
            if (two_blocks) {
                out_second->release_to(out_second_top);
            }
        }
    };
    if (header_block == nullptr || (s.data != 0 && data_block == nullptr)) {
        give_back();
        finish();
        return false;
    }
    std::memset(header_block, 0, two_blocks ? s.header : padded_header + s.data);
    if (two_blocks && data_block != nullptr) {
        std::memset(data_block, 0, s.data);
    }

    auto* header = reinterpret_cast<peg_header*>(header_block);
    header->signature = PEG_SIGNATURE;
    header->version = PEG_VERSION;
    header->platform = static_cast<uint16_t>(g_asm.platform);
    header->group_count = static_cast<uint16_t>(s.groups);
    header->entry_count = static_cast<uint16_t>(g_asm.count);
    header->alignment = static_cast<uint16_t>(alignment);
    peg_entry* entries = peg_entries(header);
    char* names = reinterpret_cast<char*>(header_block) + PEG_HEADER_SIZE + uint64_t{g_asm.count} * PEG_ENTRY_SIZE;
    const char* group_name = nullptr;
    uint64_t offset = 0;
    for (uint32_t i = 0; i < g_asm.count; ++i) {
        const peg_entry& source = *g_asm.list[i].entry;
        std::memcpy(&entries[i], &source, sizeof source);
        std::memset(entries[i].runtime, 0, sizeof entries[i].runtime);
        if (g_asm.list[i].first) {
            const size_t length = std::strlen(source.name.pointer) + 1;
            std::memcpy(names, source.name.pointer, length);
            group_name = names;
            names += length;
        }
        entries[i].name.pointer = group_name;
        entries[i].data.pointer = data_block + offset;
        offset += round_up(source.frame_size, alignment);
    }
    if (!peg_assemble_copy_data(entries)) {
        give_back();
        finish();
        return false;
    }
    if (write_offsets) {
        const uint8_t* base = two_blocks ? data_block : header_block;
        for (uint32_t i = 0; i < g_asm.count; ++i) {
            entries[i].data.offset = entries[i].data.pointer == nullptr
                                         ? ~uint64_t{0}
                                         : static_cast<uint64_t>(entries[i].data.pointer - base);
        }
    }
    output->header = header_block;
    output->header_size = two_blocks ? s.header : padded_header + s.data;
    output->data = data_block;
    output->data_size = s.data;
    finish();
    return true;
}
