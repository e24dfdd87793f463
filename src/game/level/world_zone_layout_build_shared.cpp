#include "game/level/world_zone_layout_build_shared.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "game/gamewide/packfile_table.h"
#include "game/level/memory_locks.h"
#include "game/level/package_manager.h"
#include "game/level/resident_bitmaps.h"
#include "game/level/world_layout.h"
#include "game/level/world_streamer.h"
#include "game/level/zone_files.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/stream2/stream2_asm.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/stream2/stream2_types.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/hash/hash_table.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/strings/string_hash_table.h"
#include "lib/jolib/util/strings/string_pool.h"

namespace {

constexpr const char* k_platform = "pc";
constexpr const char* k_channel = "always_on";
constexpr uint64_t k_level_strings = 786432;
// Names the level string pool finds by hash; past them it still stores
// (found by pointer only).
constexpr uint32_t k_level_string_names = 16384;
constexpr const char* k_compact = "awld_compact";
// Zone names one call of zone_layout_add_zone_files keeps apart.
constexpr int32_t k_seen_buckets = 1024;

// A read position over a whole file in memory that knows its end: a read
// past it reads 0 and fails the cursor for good.
struct grid_cursor {
    const uint8_t* at;
    const uint8_t* end;
    bool swap;
    bool ok = true;

    bool take(size_t count)
    {
        if (!ok || static_cast<size_t>(end - at) < count) {
            ok = false;
        }
        return ok;
    }
    uint8_t u8() { return take(1) ? *at++ : 0; }
    uint16_t u16()
    {
        if (!take(2)) {
            return 0;
        }
        const uint16_t value = get_le16(at);
        at += 2;
        return swap ? __builtin_bswap16(value) : value;
    }
    uint32_t u32()
    {
        if (!take(4)) {
            return 0;
        }
        const uint32_t value = get_le32(at);
        at += 4;
        return swap ? __builtin_bswap32(value) : value;
    }
    // A u16 length and that many bytes; the first 63 are kept.
    bool text(char (&out)[STREAM_GRID_NAME_KEPT + 1])
    {
        out[0] = '\0';
        const uint16_t length = u16();
        if (!take(length)) {
            return false;
        }
        const size_t kept = length < STREAM_GRID_NAME_KEPT ? length : STREAM_GRID_NAME_KEPT;
        std::memcpy(out, at, kept);
        out[kept] = '\0';
        at += length;
        return true;
    }
};

struct grid_record {
    uint16_t block_layer;
    uint16_t table;
    uint16_t entry;
    uint16_t layer;
    uint8_t column;
    uint8_t row;
    uint16_t names;
};

// Walks a grid file, checking every field: on_record(record) for each
// present record, then on_name(name, slot) for each of its names. False,
// with the walk stopped, on the first field that is missing or out of
// range, or when a callback answers false.
template <typename record_fn, typename name_fn>
bool grid_walk(const uint8_t* data, size_t size, bool swap, record_fn&& on_record, name_fn&& on_name)
{
    grid_cursor cursor{data, data + size, swap};
    const uint32_t version = cursor.u32();
    const uint32_t blocks = cursor.u32();
    const bool tables_kept = version >= STREAM_GRID_VERSION;
    for (uint32_t block = 0; cursor.ok && block < blocks; ++block) {
        const uint32_t layer = tables_kept ? cursor.u16() : block;
        const uint32_t tables = tables_kept ? cursor.u16() : 1;
        if (!cursor.ok || layer > STREAM_GRID_LAYER_MAX) {
            return false;
        }
        for (uint32_t t = 0; t < tables; ++t) {
            const uint32_t records = cursor.u32();
            const uint32_t table = tables_kept ? cursor.u16() : 0;
            if (!cursor.ok || table >= STREAM_GRID_TABLES) {
                return false;
            }
            const uint32_t entry_limit = table == 0 ? STREAM_GRID_TABLE0_ENTRIES : STREAM_GRID_SUBTABLE_ENTRIES;
            for (uint32_t r = 0; r < records; ++r) {
                uint32_t entry = r;
                if (tables_kept) {
                    entry = cursor.u16();
                } else if (cursor.u8() == 0) {
                    if (!cursor.ok) {
                        return false;
                    }
                    continue;  // an absent record has no further fields
                }
                grid_record record{};
                record.layer = cursor.u16();
                record.column = cursor.u8();
                record.row = cursor.u8();
                record.names = cursor.u16();
                if (!cursor.ok || entry >= entry_limit || (tables_kept && record.layer != layer)) {
                    return false;
                }
                record.block_layer = static_cast<uint16_t>(layer);
                record.table = static_cast<uint16_t>(table);
                record.entry = static_cast<uint16_t>(entry);
                if (!on_record(record)) {
                    return false;
                }
                for (uint32_t n = 0; n < record.names; ++n) {
                    char name[STREAM_GRID_NAME_KEPT + 1];
                    const bool read = cursor.text(name);
                    const uint16_t slot = tables_kept ? cursor.u16() : STREAM_GRID_NEXT_SLOT;
                    if (!read || !cursor.ok || !on_name(name, slot)) {
                        return false;
                    }
                }
            }
        }
    }
    return cursor.ok;
}

struct grid_file {
    cfile_handle* handle;
    const uint8_t* data;
    size_t size;
    bool swap;
    char path[ZONE_LAYOUT_PACKAGE_NAME_SIZE * 2];
};

void* zeroed(v_allocator* allocator, uint64_t size, uint64_t alignment)
{
    void* const block = size > 0 ? allocator->alloc(size, alignment) : nullptr;
    if (block != nullptr) {
        std::memset(block, 0, size);
    }
    return block;
}

// Pass 1: the layers' tables and their entry arrays.
bool grid_make_tables(world_streamer* streamer, const stream_grid_sizes& sizes)
{
    v_allocator* const allocator = streamer->allocator;
    for (uint32_t layer = 0; layer <= STREAM_GRID_LAYER_MAX; ++layer) {
        stream_layer_base* const l = streamer->layers[layer];
        const uint32_t count = sizes.tables[layer];
        if (l == nullptr || count == 0) {
            continue;
        }
        auto* const tables = static_cast<stream_entry_table*>(
            zeroed(allocator, sizeof(stream_entry_table) * count, alignof(stream_entry_table)));
        if (tables == nullptr) {
            return false;
        }
        for (uint32_t t = 0; t < count; ++t) {
            const uint32_t entries = sizes.entries[layer][t];
            if (entries == 0) {
                continue;
            }
            tables[t].entries = static_cast<stream_layer_entry**>(
                zeroed(allocator, sizeof(stream_layer_entry*) * entries, alignof(stream_layer_entry*)));
            if (tables[t].entries == nullptr) {
                return false;
            }
            tables[t].capacity = entries;
            tables[t].count = entries;
        }
        l->set_tables(tables, count);
    }
    return true;
}

stream_layer_entry** grid_entry_slot(world_streamer* streamer, const grid_record& record)
{
    stream_layer_base* const l = streamer->layers[record.block_layer];
    if (l == nullptr || record.table >= l->table_count || record.entry >= l->tables[record.table].count) {
        return nullptr;
    }
    return &l->tables[record.table].entries[record.entry];
}

// The first empty slot from `from` on, or the slot count.
uint16_t free_slot(const stream_layer_entry* entry, uint16_t from)
{
    uint16_t at = from;
    while (at < entry->slot_count && entry->slots[at] != nullptr) {
        ++at;
    }
    return at;
}

bool open_grid_file(grid_file* file, const char* path, v_allocator* temp_allocator)
{
    std::snprintf(file->path, sizeof(file->path), "%s", path);
    file->handle = cfile_load_to_memory(path, temp_allocator, "rb");
    if (file->handle == nullptr) {
        return false;
    }
    file->data = static_cast<const uint8_t*>(cfile_memory_pointer(file->handle));
    file->size = cfile_length(file->handle);
    file->swap = (file->handle->flags.load() & CFILE_FLAG_SWAP) != 0;
    if (file->data == nullptr && file->size > 0) {
        cfile_close(file->handle);
        return false;
    }
    return true;
}

// The containers a grid file names: "stream_grid.asm_pc", or
// "<package>_stream_grid.asm_pc".
bool load_grid_containers(const world_streamer* streamer, const char* package, v_allocator* temp_allocator,
                          string_pool* strings)
{
    char path[ZONE_LAYOUT_PACKAGE_NAME_SIZE * 2];
    const int written =
        package[0] == '\0'
            ? std::snprintf(path, sizeof(path), "%s%s_%s", STREAM_GRID_CONTAINERS, ".asm", k_platform)
            : std::snprintf(path, sizeof(path), "%s_%s%s_%s", package, STREAM_GRID_CONTAINERS, ".asm", k_platform);
    if (written <= 0 || static_cast<size_t>(written) >= sizeof(path)) {
        return false;
    }
    stream2_definition_source source;
    source.path = path;
    source.record_allocator = streamer->allocator;
    source.temp_allocator = temp_allocator;
    source.strings = strings;
    source.required = 1;
    return stream2_container_load_definition(&source);
}

bool slot_is_empty(const stream_layer_entry* entry, uint16_t slot)
{
    return slot >= entry->slot_count || entry->slots == nullptr || entry->slots[slot] == nullptr;
}

world_cell_id entry_id(uint32_t layer, uint32_t table, uint32_t index)
{
    const uint32_t id = table == 0 ? (layer << 13) | index : (layer << 13) | WORLD_ZONE_SUBTABLE | (table << 7) | index;
    return static_cast<world_cell_id>(id);
}

// Calls fn(entry, id) for every entry of layers 1, 2, 3 and 5.
template <typename entry_fn>
void for_named_entries(world_streamer* streamer, entry_fn&& fn)
{
    const uint32_t named_layers[] = {1, 2, 3, 5};
    for (const uint32_t layer : named_layers) {
        const stream_layer_base* const l = streamer->layers[layer];
        for (uint32_t t = 0; l != nullptr && l->tables != nullptr && t < l->table_count; ++t) {
            const stream_entry_table& table = l->tables[t];
            for (uint32_t index = 0; table.entries != nullptr && index < table.count; ++index) {
                if (table.entries[index] != nullptr) {
                    fn(table.entries[index], entry_id(layer, t, index));
                }
            }
        }
    }
}

// Asset classes of texture files and the zone container types.
constexpr uint8_t k_texture_classes[] = {RESIDENT_BITMAP_CLASS, RESIDENT_BITMAP_PAIR_CLASS};
constexpr uint8_t k_zone_types_first = 29;
constexpr uint8_t k_zone_types_last = 34;
constexpr uint8_t k_high_lod_zone = 30;
// A zone container lists a few hundred textures at most; more are left
// where they are.
constexpr uint32_t k_pack_files_max = 1024;

bool is_texture(const stream2_prim* prim)
{
    for (const uint8_t kind : k_texture_classes) {
        if (prim->prim_type == kind) {
            return true;
        }
    }
    return false;
}

// Containers of these types mark their class-32 files with
// STREAM2_PRIM_ARCHIVE_SIZES: the sizes to place are the archive's.
constexpr uint8_t k_archive_size_types[] = {39, 40};
constexpr uint8_t k_archive_size_class = 32;

void prepare_container(stream2_container* container, void*)
{
    const uint8_t type = container->type != nullptr ? container->type->id : 0;
    if (type >= k_zone_types_first && type <= k_zone_types_last) {
        container_pack_textures(container);
    }
    if (std::find(std::begin(k_archive_size_types), std::end(k_archive_size_types), type) !=
        std::end(k_archive_size_types)) {
        for (int32_t at = 0; at < container->prim_count; ++at) {
            stream2_prim* const prim = stream2_container_prim(container, at);
            if (prim != nullptr && prim->prim_type == k_archive_size_class) {
                prim->flags = static_cast<uint8_t>(prim->flags | STREAM2_PRIM_ARCHIVE_SIZES);
            }
        }
    }
}

// The memory figures of a container nobody holds or loads: its groups
// trimmed to what their allocators can place.
void figure_container(stream2_container* container, void*)
{
    if (stream2_container_get_ref_count(container) == 0 && stream2_container_is_idle(container)) {
        stream2_container_fit(container);
    }
}

}  // namespace

bool stream_grid_check(const uint8_t* data, size_t size, bool swap, stream_grid_sizes* sizes)
{
    stream_grid_sizes found{};
    const bool ok = grid_walk(
        data, size, swap,
        [&](const grid_record& record) {
            uint32_t& tables = found.tables[record.block_layer];
            tables = record.table + 1u > tables ? record.table + 1u : tables;
            uint32_t& entries = found.entries[record.block_layer][record.table];
            entries = record.entry + 1u > entries ? record.entry + 1u : entries;
            return true;
        },
        [](const char*, uint16_t) { return true; });
    if (!ok) {
        return false;
    }
    for (uint32_t layer = 0; sizes != nullptr && layer <= STREAM_GRID_LAYER_MAX; ++layer) {
        if (found.tables[layer] > sizes->tables[layer]) {
            sizes->tables[layer] = found.tables[layer];
        }
        for (uint32_t t = 0; t < STREAM_GRID_TABLES; ++t) {
            if (found.entries[layer][t] > sizes->entries[layer][t]) {
                sizes->entries[layer][t] = found.entries[layer][t];
            }
        }
    }
    return true;
}

bool stream_grid_build(world_streamer* streamer, v_allocator* temp_allocator, string_pool* strings,
                       const zone_layout_packages* packages)
{
    grid_file files[STREAM_GRID_FILES_MAX];
    const char* file_packages[STREAM_GRID_FILES_MAX];
    uint32_t file_count = 0;
    char path[ZONE_LAYOUT_PACKAGE_NAME_SIZE * 2];
    const int written =
        std::snprintf(path, sizeof(path), "%s.%s_%s", streamer->world_name, STREAM_GRID_EXTENSION, k_platform);
    if (written <= 0 || static_cast<size_t>(written) >= sizeof(path) ||
        !open_grid_file(&files[0], path, temp_allocator)) {
        // Callers go on with empty layers; say so once.
        debug_error(false, k_channel, "Stream grid %s.%s_%s is missing: the world has no zones\n", streamer->world_name,
                    STREAM_GRID_EXTENSION, k_platform);
        return true;
    }
    file_packages[file_count++] = "";
    for (uint32_t p = 1; packages != nullptr && p < packages->count && p < STREAM_GRID_FILES_MAX; ++p) {
        const int fits = std::snprintf(path, sizeof(path), "%s_%s.%s_%s", packages->names[p], streamer->world_name,
                                       STREAM_GRID_EXTENSION, k_platform);
        if (fits > 0 && static_cast<size_t>(fits) < sizeof(path) &&
            open_grid_file(&files[file_count], path, temp_allocator)) {
            file_packages[file_count++] = packages->names[p];
        }
    }

    // Pass 0: a file that fails a check is left out whole before anything
    // is allocated for it.
    stream_grid_sizes sizes{};
    bool accepted[STREAM_GRID_FILES_MAX] = {};
    for (uint32_t f = 0; f < file_count; ++f) {
        accepted[f] = stream_grid_check(files[f].data, files[f].size, files[f].swap, &sizes);
        if (!accepted[f]) {
            debug_error(false, k_channel, "Stream grid %s is malformed and was left out\n", files[f].path);
        }
    }
    bool definitions = true;
    for (uint32_t f = 0; f < file_count && definitions; ++f) {
        if (accepted[f]) {
            definitions = load_grid_containers(streamer, file_packages[f], temp_allocator, strings);
        }
    }

    bool ok = grid_make_tables(streamer, sizes);
    v_allocator* const allocator = streamer->allocator;
    // Pass 2: the entries and their slot counts.
    for (uint32_t f = 0; ok && f < file_count; ++f) {
        if (!accepted[f]) {
            continue;
        }
        grid_walk(
            files[f].data, files[f].size, files[f].swap,
            [&](const grid_record& record) {
                stream_layer_entry** const at = grid_entry_slot(streamer, record);
                if (at == nullptr) {
                    return true;
                }
                if (*at == nullptr) {
                    *at = static_cast<stream_layer_entry*>(
                        zeroed(allocator, sizeof(stream_layer_entry), alignof(stream_layer_entry)));
                    if (*at == nullptr) {
                        ok = false;
                        return false;
                    }
                    (*at)->loaded_variant = STREAM_VARIANT_NONE;
                }
                stream_layer_entry* const entry = *at;
                if (entry->slot_count + uint32_t{record.names} > 0xFFFF) {
                    debug_error(false, k_channel, "Stream grid %s: entry %u of layer %u has too many slots\n",
                                files[f].path, record.entry, record.block_layer);
                } else {
                    entry->slot_count = static_cast<uint16_t>(entry->slot_count + record.names);
                }
                entry->layer = record.layer;
                entry->column = record.column;
                entry->row = record.row;
                return true;
            },
            [](const char*, uint16_t) { return true; });
    }
    // Pass 3: the slot arrays and the containers in them.
    for (uint32_t f = 0; ok && f < file_count; ++f) {
        if (!accepted[f]) {
            continue;
        }
        stream_layer_entry* entry = nullptr;
        uint16_t lowest_free = 0;  // no slot below it is free
        grid_walk(
            files[f].data, files[f].size, files[f].swap,
            [&](const grid_record& record) {
                stream_layer_entry** const at = grid_entry_slot(streamer, record);
                entry = at != nullptr ? *at : nullptr;
                lowest_free = 0;
                if (entry != nullptr && entry->slots == nullptr && entry->slot_count > 0) {
                    entry->slots = static_cast<stream2_container**>(
                        zeroed(allocator, sizeof(stream2_container*) * entry->slot_count, alignof(stream2_container*)));
                    if (entry->slots == nullptr) {
                        ok = false;
                        return false;
                    }
                    entry->current_variant = 0;
                }
                return true;
            },
            [&](const char* name, uint16_t slot) {
                if (entry == nullptr || entry->slots == nullptr) {
                    return true;
                }
                const bool next = slot == STREAM_GRID_NEXT_SLOT;
                const uint16_t place = next ? free_slot(entry, lowest_free) : slot;
                if (place >= entry->slot_count) {
                    debug_error(false, k_channel, "Stream grid %s: no slot for %s (slot %u of %u)\n", files[f].path,
                                name, slot, entry->slot_count);
                    return true;
                }
                if (next) {
                    lowest_free = place;
                } else if (entry->slots[place] != nullptr) {
                    debug_error(false, k_channel, "Stream grid %s: %s wants slot %u, which is taken\n", files[f].path,
                                name, slot);
                    return true;
                }
                entry->slots[place] = stream2_container_find(name);
                return true;
            });
    }
    for (uint32_t f = file_count; f-- > 0;) {
        cfile_close(files[f].handle);
    }
    return ok;
}

string_pool* zone_layout_level_strings(v_allocator* world_allocator)
{
    // The container definitions store thousands of names in it: each is
    // looked up by hash, not by a walk over those stored before.
    using level_string_index = string_pool_table_index<str_hash_table_cached<k_level_string_names, uint16_t>>;
    void* const index_block = world_allocator->alloc(sizeof(level_string_index), alignof(level_string_index));
    void* const block =
        index_block != nullptr ? world_allocator->alloc(sizeof(string_pool) + k_level_strings, 16) : nullptr;
    if (block == nullptr) {
        return nullptr;
    }
    auto* const strings = new (block) string_pool();
    string_pool_init(strings, static_cast<uint8_t*>(block) + sizeof(string_pool), k_level_strings, "level string pool");
    strings->index = new (index_block) level_string_index();
    return strings;
}

bool stream_cell_init(stream_layer_entry* entry, uint8_t column, uint8_t row, uint16_t layer, uint32_t capacity,
                      v_allocator* allocator)
{
    *entry = stream_layer_entry{nullptr, 0, 0, STREAM_VARIANT_NONE, layer, column, row};
    if (capacity == 0) {
        return true;
    }
    entry->slots = static_cast<stream2_container**>(
        zeroed(allocator, sizeof(stream2_container*) * capacity, alignof(stream2_container*)));
    return entry->slots != nullptr;
}

bool zone_layout_awld_package(world_streamer* streamer, const char* world)
{
    char name[ZONE_LAYOUT_PACKAGE_NAME_SIZE * 2];
    const int written = std::snprintf(name, sizeof(name), "%s_%s%s", world, "awld", ".cpeg_pc");
    streamer->awld_textures =
        written > 0 && static_cast<size_t>(written) < sizeof(name) ? stream2_container_find(name) : nullptr;
    return streamer->awld_textures != nullptr;
}

bool zone_layout_finish(world_streamer* streamer)
{
    stream_layer_base* const l = streamer->layers[0];
    for (uint32_t t = 0; l != nullptr && l->tables != nullptr && t < l->table_count; ++t) {
        stream_entry_table& table = l->tables[t];
        if (table.count > 1) {
            debug_error(false, k_channel, "World %s: always-loaded table %u has %u entries\n", streamer->world_name, t,
                        table.count);
            return false;
        }
        if (table.count == 0 || table.entries == nullptr) {
            continue;
        }
        stream_layer_entry* const entry = table.entries[0];
        if (entry != nullptr) {
            if (entry->slot_count > 1 && slot_is_empty(entry, 0)) {
                entry->slots[0] = entry->slots[entry->slot_count - 1];
                entry->slots[entry->slot_count - 1] = nullptr;
                --entry->slot_count;
            }
            continue;
        }
        char name[ZONE_LAYOUT_PACKAGE_NAME_SIZE];
        const int written = stream_compact_container_name(t, name, sizeof(name));
        stream2_container* const compact =
            written > 0 && static_cast<size_t>(written) < sizeof(name) ? stream2_container_find(name) : nullptr;
        if (compact == nullptr) {
            continue;
        }
        auto* const made = static_cast<stream_layer_entry*>(
            streamer->allocator->alloc(sizeof(stream_layer_entry), alignof(stream_layer_entry)));
        if (made == nullptr || !stream_cell_init(made, 0, 0, 0, 1, streamer->allocator)) {
            return false;
        }
        made->slots[0] = compact;
        made->slot_count = 1;
        table.entries[0] = made;
    }
    zone_layout_prepare_textures(streamer);
    zone_layout_register_names(streamer);
    stream2_container_for_each(figure_container, nullptr);
    return true;
}

bool container_pack_textures(stream2_container* container)
{
    if (container == nullptr) {
        return false;
    }
    stream2_prim* files[k_pack_files_max];
    uint32_t count = 0;
    bool all = true;
    for (int32_t at = 0; at < container->prim_count; ++at) {
        stream2_prim* const prim = stream2_container_prim(container, at);
        if (prim == nullptr || !is_texture(prim) || (prim->flags & STREAM2_PRIM_PASS_MARK) != 0) {
            continue;
        }
        if (count == k_pack_files_max) {
            all = false;
            break;
        }
        prim->flags = static_cast<uint8_t>(prim->flags | STREAM2_PRIM_PASS_MARK);
        files[count++] = prim;
    }
    // Largest first; equal sizes keep their order.
    std::stable_sort(files, files + count, [](const stream2_prim* a, const stream2_prim* b) {
        return a->cpu_size + a->gpu_size > b->cpu_size + b->gpu_size;
    });
    uint64_t cpu[TEXTURE_PACK_SLOTS] = {};
    uint64_t gpu[TEXTURE_PACK_SLOTS] = {};
    for (uint32_t at = 0; at < count; ++at) {
        stream2_prim* const prim = files[at];
        prim->flags = static_cast<uint8_t>(prim->flags & ~STREAM2_PRIM_PASS_MARK);
        uint32_t slot = 0;
        while (slot < TEXTURE_PACK_SLOTS && (cpu[slot] + prim->cpu_size > TEXTURE_PACK_CPU_MAX ||
                                             gpu[slot] + prim->gpu_size >= TEXTURE_PACK_GPU_LIMIT)) {
            ++slot;
        }
        if (slot == TEXTURE_PACK_SLOTS) {
            debug_error(false, k_channel, "Container %s: texture %s fits no group\n", container->name, prim->name);
            all = false;
            continue;
        }
        cpu[slot] += prim->cpu_size;
        gpu[slot] += prim->gpu_size;
        prim->group = static_cast<uint8_t>(slot);
    }
    if (container->type == nullptr || container->type->id != k_high_lod_zone) {
        stream2_container_set_priority(container, TEXTURE_PACK_PRIORITY);
    }
    return all;
}

void zone_layout_set_preloads(stream2_container* container)
{
    for (int32_t at = 0; container != nullptr && at < container->prim_count; ++at) {
        const stream2_prim* const prim = stream2_container_prim(container, at);
        if (prim == nullptr || !is_texture(prim) || prim->name == nullptr) {
            continue;
        }
        // The bitmaps of the package are resident from now on.
        char package[ZONE_LAYOUT_PACKAGE_NAME_SIZE];
        const size_t stem = static_cast<size_t>(path_get_extension(prim->name) - prim->name);
        const int written = std::snprintf(package, sizeof(package), "%.*s.cpeg_pc", static_cast<int>(stem), prim->name);
        if (written > 0 && static_cast<size_t>(written) < sizeof(package)) {
            preload_names_add(package);
        }
    }
}

void zone_layout_prepare_textures(world_streamer* streamer)
{
    // The always-loaded zones' textures: those already resident are not
    // loaded again, and theirs become resident.
    const stream_layer_base* const always = streamer != nullptr ? streamer->layers[0] : nullptr;
    if (always != nullptr) {
        std::vector<stream2_container*> containers(always->container_count());
        always->list_containers(containers.data(), static_cast<uint32_t>(containers.size()));
        for (stream2_container* const container : containers) {
            resident_bitmaps_filter(container);
            zone_layout_set_preloads(container);
        }
    }
    stream2_container_for_each(prepare_container, nullptr);
}

void zone_layout_register_names(world_streamer* streamer)
{
    for_named_entries(streamer, [&](stream_layer_entry* entry, world_cell_id id) {
        if (slot_is_empty(entry, 0)) {
            if (entry->slot_count <= 1) {
                debug_error(false, k_channel,
                            "Files are missing that should be there while building world. Is your vdir correct? "
                            "Try your fix-it button.\n");
                return;
            }
        }
        for (uint16_t slot = 0; slot < entry->slot_count; ++slot) {
            if (entry->slots[slot] == nullptr) {
                continue;
            }
            const char* const name = stream2_container_get_name(entry->slots[slot]);
            streamer->cell_ids.add_with_data(name, id);
            if (slot > 0 && std::strchr(name, '^') != nullptr) {
                if (stream_variant_record* const record =
                        world_streamer_variant_add(streamer, stream_variant_key(name).value, name)) {
                    ++record->count;
                }
            }
        }
    });
    // The id lists, one id per variant slot.
    stream_variant_table& variants = streamer->variants;
    for (uint16_t r = 0; r < variants.count; ++r) {
        stream_variant_record* const record = variants.records[r];
        record->ids = static_cast<world_cell_id*>(
            streamer->allocator->alloc(sizeof(world_cell_id) * record->count, alignof(world_cell_id)));
        if (record->ids == nullptr) {
            variants.count = r;  // the records without a list are dropped
            break;
        }
        record->count = 0;
    }
    for_named_entries(streamer, [&](stream_layer_entry* entry, world_cell_id id) {
        for (uint16_t slot = 1; slot < entry->slot_count; ++slot) {
            const char* const name =
                entry->slots[slot] != nullptr ? stream2_container_get_name(entry->slots[slot]) : nullptr;
            if (name == nullptr || std::strchr(name, '^') == nullptr) {
                continue;
            }
            stream_variant_record* const record = world_streamer_variant_find(streamer, stream_variant_key(name).value);
            if (record != nullptr && record->ids != nullptr) {
                record->ids[record->count++] = id;
            }
        }
    });
}

void zone_layout_packages_collect(zone_layout_packages* out)
{
    std::memset(out, 0, sizeof(*out));
    out->count = 1;  // the base game
    uint8_t installed[32];
    package_installed_mask(installed);
    for (uint32_t id = 1; id < 255 && out->count < STREAM_GRID_FILES_MAX; ++id) {
        if ((installed[id / 8] & (1u << (id % 8))) != 0 && dlc_package_is_loaded(static_cast<uint8_t>(id)) &&
            package_base_name(static_cast<uint8_t>(id), out->names[out->count], ZONE_LAYOUT_PACKAGE_NAME_SIZE)) {
            ++out->count;
        }
    }
}

namespace {

// The layer of a zone: "~al" files and "awld" are always loaded; else the
// character after the first "^"-separated part of the name (read in the
// name that keeps its marker) picks it.
uint32_t zone_file_layer(const char* file, const char* marked, const char* plain)
{
    if (std::strstr(file, "~al") != nullptr || strcasecmp(plain, "awld") == 0) {
        return 0;
    }
    const size_t first = std::strcspn(plain, "^");
    switch (first < std::strlen(marked) ? marked[first] : '\0') {
        case '$':
            return 2;
        case '!':
            return 1;
        case '`':
            return 5;
        default:
            return 3;
    }
}

struct zone_file_names {
    char marked[ZONE_LAYOUT_PACKAGE_NAME_SIZE];  // with its layer marker
    char plain[ZONE_LAYOUT_PACKAGE_NAME_SIZE];
    uint32_t layer;
};

// The zone names and layer of a zone file; false (reported) for a name
// without a zone name.
bool zone_file_names_of(const char* file, const char* world, zone_file_names* out, bool report = true)
{
    if (file == nullptr || !zone_file_name_to_zone_name(file, out->marked, sizeof(out->marked), true) ||
        !zone_file_name_to_zone_name(file, out->plain, sizeof(out->plain), false) || out->marked[0] == '\0') {
        if (report) {
            debug_error(false, k_channel, "World %s: zone file %s has no zone name\n", world,
                        file != nullptr ? file : "");
        }
        return false;
    }
    out->layer = zone_file_layer(file, out->marked, out->plain);
    return true;
}

// Zone files are "fast" or "slow" by the letter after the world's "~".
constexpr uint8_t k_compact_container_type = 27;
constexpr int32_t k_compact_files = 4096;
constexpr uint8_t k_zone_fast_prim = 29;
constexpr uint8_t k_zone_slow_prim = 30;

uint8_t zone_file_prim_type(const char* file)
{
    const char* const tilde = std::strchr(file, '~');
    return tilde != nullptr && (tilde[1] == 's' || tilde[1] == 'S') ? k_zone_slow_prim : k_zone_fast_prim;
}

// The compact container of a package's always-loaded zones
// ("awld_compact", "<prefix>_awld_compact") holding their zone files; the
// streamer destroys it at its clear. One already defined is used as it is;
// none is made without always-loaded zone files. False when it cannot be
// defined.
bool define_compact_container(world_streamer* streamer, const char* const* files, uint32_t count,
                              v_allocator* temp_allocator, v_allocator* world_allocator, const char* world,
                              const char* prefix)
{
    char name[ZONE_LAYOUT_PACKAGE_NAME_SIZE];
    const int written = prefix == nullptr || prefix[0] == '\0'
                            ? std::snprintf(name, sizeof(name), "%s", k_compact)
                            : std::snprintf(name, sizeof(name), "%s_%s", prefix, k_compact);
    if (written <= 0 || static_cast<size_t>(written) >= sizeof(name)) {
        debug_error(false, k_channel, "World %s: the compact container of %s does not fit its name\n", world, prefix);
        return false;
    }
    bool any = false;
    for (uint32_t at = 0; !any && at < count; ++at) {
        zone_file_names names;
        any = zone_file_names_of(files[at], world, &names, false) && names.layer == 0;
    }
    if (!any || stream2_container_find(name) != nullptr) {
        return true;
    }
    if (streamer->compact_count == WORLD_STREAMER_COMPACT_MAX ||
        !stream2_container_begin(name, world_allocator, temp_allocator, k_compact_container_type, false, false,
                                 streamer->strings, k_compact_files)) {
        debug_error(false, k_channel, "World %s: the compact container %s could not be begun\n", world, name);
        return false;
    }
    uint32_t added = 0;
    for (uint32_t at = 0; at < count; ++at) {
        zone_file_names names;
        if (!zone_file_names_of(files[at], world, &names, false) || names.layer != 0 ||
            stream_zone_table_of(names.marked) < 0) {
            continue;
        }
        if (added == static_cast<uint32_t>(k_compact_files)) {
            debug_error(false, k_channel, "World %s: %s holds %d files; %s and later ones are left out\n", world, name,
                        k_compact_files, files[at]);
            break;
        }
        if (stream2_container_add_file(files[at], nullptr, zone_file_prim_type(files[at]), 0, STREAM2_GROUP_NONE, 0, 0,
                                       nullptr, nullptr) == nullptr) {
            debug_error(false, k_channel, "World %s: zone file %s could not be added to %s\n", world, files[at], name);
            continue;
        }
        ++added;
    }
    stream2_container* const made = stream2_container_end(false, nullptr, 0);
    if (made == nullptr) {
        debug_error(false, k_channel, "World %s: the compact container %s could not be ended\n", world, name);
        return false;
    }
    streamer->compact[streamer->compact_count++] = made;
    return true;
}

}  // namespace

bool zone_layout_add_zone_files(const char* const* files, uint32_t count, v_allocator* temp_allocator,
                                v_allocator* world_allocator, const char* world, const char* package_prefix,
                                bool layer0_pass, bool compact)
{
    world_streamer* const streamer = world_streamer_get();
    if (temp_allocator == nullptr || world_allocator == nullptr) {
        return false;
    }
    if (layer0_pass && compact &&
        !define_compact_container(streamer, files, count, temp_allocator, world_allocator, world, package_prefix)) {
        return false;
    }
    const uint64_t mark = temp_allocator->set_mark();
    string_hash_table seen("zone names seen");
    if (!string_hash_table_init(&seen, k_seen_buckets, temp_allocator, int64_t{count} * 64 + 64)) {
        debug_error(false, k_channel, "World %s: no room to sort its zone files\n", world);
        return false;
    }
    bool ok = true;
    for (uint32_t at = 0; ok && at < count; ++at) {
        zone_file_names names;
        if (!zone_file_names_of(files[at], world, &names)) {
            continue;
        }
        if ((names.layer == 0) != layer0_pass || string_hash_table_find_value(&seen, names.marked) >= 0) {
            continue;
        }
        string_hash_table_add(&seen, names.marked, 1);
        if (stream_zone_table_of(names.marked) < 0) {
            debug_error(false, k_channel, "World %s: zone %s names no entry table\n", world, names.marked);
            continue;
        }
        stream_layer_base* const l = streamer->layers[names.layer];
        ok = l != nullptr && l->add_zone_file(names.marked, compact, world_allocator);
        if (ok && names.layer == 3 && streamer->layers[4] != nullptr) {
            ok = streamer->layers[4]->add_zone_file(names.marked, compact, world_allocator);
        }
        if (!ok) {
            debug_error(false, k_channel, "World %s: zone %s could not be entered in layer %u\n", world, names.marked,
                        names.layer);
        }
    }
    temp_allocator->release_to(mark);
    return ok;
}

namespace {

constexpr const char* k_zone_extension = ".czn_pc";
constexpr uint32_t k_zone_files_max = 16384;
constexpr int32_t k_trawl_name_slots = 32768;
constexpr int64_t k_trawl_name_bytes = 1310720;
constexpr uint64_t k_trawl_pool_bytes = 3u << 20;

struct zone_file_list {
    const char** files;
    uint32_t count;
};

// The zone files of one package found along the packfile rows:
// "<world>~*.czn_pc" for the base game, "<world>~?<package>_*.czn_pc" for a
// package. Names already in `seen` are not listed again. False (reported)
// when the pattern does not fit or the pool runs out.
bool trawl_zone_files(const char* world, const char* package, string_hash_table* seen, v_allocator* pool,
                      zone_file_list* out)
{
    *out = zone_file_list{nullptr, 0};
    char pattern[ZONE_LAYOUT_PACKAGE_NAME_SIZE * 2];
    const int written =
        package[0] == '\0'
            ? std::snprintf(pattern, sizeof(pattern), "%s%s*%s", world, "~", k_zone_extension)
            : std::snprintf(pattern, sizeof(pattern), "%s%s?%s_*%s", world, "~", package, k_zone_extension);
    if (written <= 0 || static_cast<size_t>(written) >= sizeof(pattern)) {
        debug_error(false, k_channel, "World %s: the zone file pattern of package %s does not fit\n", world, package);
        return false;
    }
    out->files = static_cast<const char**>(pool->alloc(sizeof(const char*) * k_zone_files_max, alignof(const char*)));
    if (out->files == nullptr) {
        debug_error(false, k_channel, "World %s: no room to list its zone files\n", world);
        return false;
    }
    cfile_find_iterator it{};
    char name[sizeof(cfile_find_record::path)];
    uint32_t dropped = 0;
    while (cfile_find_next(&it, name, sizeof(name), pattern, seen)) {
        if (std::strlen(name) + 1 >= sizeof(name)) {
            debug_error(false, k_channel, "World %s: a zone file name starting %.32s is too long\n", world, name);
            continue;
        }
        if (out->count == k_zone_files_max) {
            ++dropped;
            continue;
        }
        const char* const copy = allocator_strdup(name, pool);
        if (copy == nullptr) {
            debug_error(false, k_channel, "World %s: no room to list its zone files\n", world);
            return false;
        }
        out->files[out->count++] = copy;
    }
    if (dropped > 0) {
        debug_error(false, k_channel, "World %s: %u zone files beyond the first %u were left out\n", world, dropped,
                    k_zone_files_max);
    }
    return true;
}

// Without the precomputed grid: every package's zone files into the layers,
// its always-loaded ones (compacted) first. Each package's files are listed
// before the base game's, whose pattern also matches theirs, so that every
// file is handed over once, with its own package. False when the base game
// has no zone file, a layer refuses one, or the working tables do not fit.
bool zone_layout_trawl(const char* world, v_allocator* temp_allocator, v_allocator* world_allocator,
                       const zone_layout_packages* packages)
{
    const uint64_t mark = temp_allocator->set_mark();
    string_hash_table seen("zone file names");
    void* const block = temp_allocator->alloc(k_trawl_pool_bytes, 16);
    if (block == nullptr || !string_hash_table_init(&seen, k_trawl_name_slots, temp_allocator, k_trawl_name_bytes)) {
        debug_error(false, k_channel, "World %s: no room for the zone file trawl\n", world);
        temp_allocator->release_to(mark);
        return false;
    }
    mempool pool;
    pool.init(block, k_trawl_pool_bytes, "trawl_temp_pool", 16, 0);
    zone_file_list lists[STREAM_GRID_FILES_MAX] = {};
    bool ok = true;
    for (uint32_t p = packages->count; ok && p-- > 0;) {
        ok = trawl_zone_files(world, packages->names[p], &seen, &pool, &lists[p]);
    }
    for (uint32_t p = 0; ok && p < packages->count; ++p) {
        const char* const package = packages->names[p];
        if (lists[p].count == 0) {
            if (p == 0) {
                debug_error(false, k_channel, "World %s has no zone files\n", world);
                ok = false;
            }
            continue;
        }
        debug_info(false, k_channel, "Processing %u %s%szones...\n", lists[p].count, package,
                   package[0] != '\0' ? " " : "");
        const uint64_t pass_mark = pool.set_mark();
        ok = zone_layout_add_zone_files(lists[p].files, lists[p].count, &pool, world_allocator, world, package, true,
                                        true) &&
             zone_layout_add_zone_files(lists[p].files, lists[p].count, &pool, world_allocator, world, package, false,
                                        false);
        pool.release_to(pass_mark);
    }
    pool.release_all();
    temp_allocator->release_to(mark);
    return ok;
}

}  // namespace

bool zone_layout_build(const char* world, v_allocator* temp_allocator, v_allocator* world_allocator, uint32_t platform,
                       stream2_container** out, uint32_t capacity, uint32_t* out_count, bool want_awld_textures,
                       const char*, bool high_detail)
{
    if (world == nullptr || world_allocator == nullptr) {
        return false;
    }
    const bool single_zone = world_is_single_zone(world);
    char packfiles[2][ZONE_LAYOUT_PACKAGE_NAME_SIZE];
    for (int at = 0; at < 2; ++at) {
        const int written =
            single_zone ? std::snprintf(packfiles[at], sizeof(packfiles[at]), "%s%s%s%s_%d", world, "~", "dflt", "", at)
                        : std::snprintf(packfiles[at], sizeof(packfiles[at]), "%s_%d", world, at);
        if (written <= 0 || static_cast<size_t>(written) >= sizeof(packfiles[at])) {
            debug_error(false, k_channel, "World %s: the name is too long\n", world);
            return false;
        }
    }
    const bool precomputed =
        packfile_table_exists(packfiles[0]) && (!high_detail || packfile_table_exists(packfiles[1]));
    zone_layout_packages packages;
    zone_layout_packages_collect(&packages);
    if (precomputed) {
        packfile_table_mount_named(packfiles[0], nullptr, false, nullptr, nullptr);
        if (high_detail) {
            packfile_table_mount_named(packfiles[1], nullptr, false, nullptr, nullptr);
        }
    }

    world_streamer* const streamer = world_streamer_get();
    world_streamer_clear(streamer);
    if (std::snprintf(streamer->world_name, sizeof(streamer->world_name), "%s", world) >=
        static_cast<int>(sizeof(streamer->world_name))) {
        streamer->world_name[0] = '\0';
        return false;
    }
    streamer->platform = platform;
    if (!world_streamer_create_layers(streamer, world_allocator, world_grid(), single_zone, !precomputed)) {
        return false;
    }
    if (temp_allocator == nullptr) {
        return false;
    }
    string_pool* const strings = zone_layout_level_strings(world_allocator);
    if (strings == nullptr) {
        return false;
    }
    streamer->strings = strings;
    if (precomputed) {
        if (!stream_grid_build(streamer, temp_allocator, strings, &packages)) {
            return false;
        }
        if (want_awld_textures) {
            zone_layout_awld_package(streamer, world);
        }
    } else {
        if (want_awld_textures) {
            zone_layout_awld_package(streamer, world);
        }
        if (!zone_layout_trawl(world, temp_allocator, world_allocator, &packages)) {
            return false;
        }
    }
    if (!zone_layout_finish(streamer)) {
        return false;
    }
    uint32_t listed = out_count != nullptr ? *out_count : 0;
    for (uint32_t layer = 0; layer < WORLD_ZONE_LAYERS; ++layer) {
        const stream_layer_base* const l = streamer->layers[layer];
        if (l == nullptr) {
            continue;
        }
        if (out == nullptr) {
            listed += l->container_count();
        } else if (listed < capacity) {
            listed += l->list_containers(out + listed, capacity - listed);
        }
    }
    if (out_count != nullptr) {
        *out_count = listed;
    }
    return listed > 0;
}
