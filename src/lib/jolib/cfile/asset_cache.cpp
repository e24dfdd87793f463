#include "lib/jolib/cfile/asset_cache.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/cfile/v_file_header_read.h"
#include "lib/jolib/util/debug/content_refuse.h"
#include "lib/jolib/util/hash/hash_table.h"
#include "lib/jolib/util/memory/mempool.h"
#include "platform/file/file.h"

namespace {

using entry_table = str_data_hash_table_cached<asset_cache_data*, ASSET_CACHE_ENTRY_CAPACITY, uint16_t>;
// Every pooled string once, with the offset it was written at (tools).
using string_table = str_data_hash_table_cached<uint64_t, ASSET_CACHE_STRING_CAPACITY, uint16_t>;

constexpr char ASSET_CACHE_MAGIC[4] = {'C', 'S', 'S', 'A'};
constexpr size_t NAME_MAX_BYTES = 256;

bool g_loaded = false;
v_allocator* g_scratch = nullptr;
v_allocator* g_cache = nullptr;
entry_table* g_entries = nullptr;
string_table* g_strings = nullptr;
std::atomic<int32_t> g_install_progress{0};

bool is_none(uint64_t offset)
{
    return (offset & 0xFFFFFFFFu) == ASSET_CACHE_NONE;
}

// The loaded blocks of a cache file. The string block carries one more
// byte, a NUL, so every string offset inside it reads a terminated string.
struct loaded_blocks {
    const char* strings = nullptr;
    uint64_t string_size = 0;
    uint8_t* entries = nullptr;
    uint64_t entry_size = 0;
    uint8_t* dependencies = nullptr;
    uint64_t dependency_size = 0;
    uint8_t* data = nullptr;
    uint64_t data_size = 0;
};

void* read_block(cfile_handle* handle, uint64_t offset, uint64_t size, uint64_t file_length, uint64_t alignment,
                 uint64_t extra)
{
    if (offset > file_length || size > file_length - offset) {
        return nullptr;
    }
    // An empty block needs no memory, but a non-null address: allocators
    // answer a request of 0 bytes differently.
    static uint8_t empty_block[16];
    if (size + extra == 0) {
        return empty_block;
    }
    uint8_t* const block = static_cast<uint8_t*>(g_cache->alloc(size + extra, alignment));
    if (block == nullptr) {
        return nullptr;
    }
    if (size != 0 &&
        (!cfile_seek(handle, static_cast<int64_t>(offset), 0) || cfile_read(block, size, handle) != size)) {
        return nullptr;
    }
    return block;
}

const char* string_at(const loaded_blocks& b, uint64_t offset, bool* ok)
{
    if (is_none(offset)) {
        return nullptr;
    }
    if (offset >= b.string_size) {
        *ok = false;
        return nullptr;
    }
    return b.strings + offset;
}

// Relocates the record at `record` in place. The reason when a field points
// outside its block (the walk stops there), else null.
const char* relocate(const loaded_blocks& b, uint8_t* record, uint32_t kind)
{
    asset_cache_file_vfile_record vfile{};
    std::memcpy(
        &vfile, record,
        kind == ASSET_CACHE_KIND_VFILE ? sizeof(asset_cache_file_vfile_record) : sizeof(asset_cache_file_record));
    const asset_cache_file_record& file = vfile.record;
    bool ok = true;
    uint8_t* data = nullptr;
    if (!is_none(file.data_offset)) {
        if (file.data_offset > b.data_size || file.data_size > b.data_size - file.data_offset) {
            return "data lies outside the data block";
        }
        data = b.data + file.data_offset;
    } else if (file.data_size != 0) {
        return "data size without data";
    }
    const char* const name = string_at(b, file.name_offset, &ok);
    if (!ok || name == nullptr) {
        return "name lies outside the string block";
    }

    asset_cache_dependency* dependencies = nullptr;
    uint16_t count = 0;
    if (kind == ASSET_CACHE_KIND_VFILE) {
        count = vfile.dependency_count;
        if (!is_none(vfile.dependency_offset)) {
            const uint64_t bytes = uint64_t{count} * sizeof(asset_cache_dependency);
            if (vfile.dependency_offset % 8 != 0 || vfile.dependency_offset > b.dependency_size ||
                bytes > b.dependency_size - vfile.dependency_offset) {
                return "dependencies lie outside the dependency block";
            }
            dependencies = reinterpret_cast<asset_cache_dependency*>(b.dependencies + vfile.dependency_offset);
            for (uint16_t i = 0; i < count; ++i) {
                // The dependency block was turned into addresses as a whole;
                // a pair it could not resolve is null. Names that would
                // reach outside the content are refused like bad offsets.
                const asset_cache_dependency& d = dependencies[i];
                if (d.base == nullptr || d.extension == nullptr) {
                    return "dependency name lies outside the string block";
                }
                if (!cfile_is_content_name(d.base)) {
                    return "dependency name leaves the content";
                }
            }
        } else if (count != 0) {
            return "dependency count without dependencies";
        }
    }

    asset_cache_vfile_data entry{};
    entry.type_slot = file.type_slot;
    entry.data_size = file.data_size;
    entry.time_stamp = file.time_stamp;
    entry.data = data;
    entry.name = name;
    entry.kind_flags = file.kind_flags;
    entry.flags = static_cast<uint8_t>(file.flags & ~ASSET_CACHE_FLAG_USED);
    entry.dependencies = dependencies;
    entry.dependency_count = count;
    std::memcpy(record, &entry,
                kind == ASSET_CACHE_KIND_VFILE ? sizeof(asset_cache_vfile_data) : sizeof(asset_cache_data));
    return nullptr;
}

// Turns each 64-bit string offset of the dependency block into the address
// of its string (null for none or an offset outside the string block). Done
// once for the block, so records sharing a dependency array cannot relocate
// it twice.
void relocate_dependencies(const loaded_blocks& b)
{
    const uint64_t count = b.dependency_size / 8;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t offset;
        std::memcpy(&offset, b.dependencies + i * 8, 8);
        bool ok = true;
        const char* const s = string_at(b, offset, &ok);
        const char* const address = ok ? s : nullptr;
        std::memcpy(b.dependencies + i * 8, &address, 8);
    }
}

void load_file(const char* base_path, int32_t platform)
{
    // One cache extension per target platform; only this platform's is known.
    if (platform != 0) {
        return;
    }
    char path[NAME_MAX_BYTES];
    if (!path_set_extension(path, sizeof path, base_path, ".ac_pc")) {
        content_refuse(base_path, "asset cache path too long");
        return;
    }
    // No cache file is no refusal: the cache then fills from the files.
    cfile_handle* const handle = cfile_open(path, "rb");
    if (handle == nullptr) {
        return;
    }
    asset_cache_file_header header{};
    const uint64_t length = cfile_length(handle);
    const bool whole = cfile_read(&header, sizeof header, handle) == sizeof header;
    const char* const refusal = !whole ? "shorter than its header"
                                : std::memcmp(header.magic, ASSET_CACHE_MAGIC, 4) != 0
                                    ? "not an asset cache (bad magic)"
                                : header.version != ASSET_CACHE_VERSION ? "asset cache version is not 2"
                                                                        : nullptr;
    if (refusal != nullptr) {
        cfile_close(handle);
        content_refuse(path, "%s", refusal);
        return;
    }
    // Blocks of a file that cannot be loaded whole are given back to a
    // stack pool; the tables stay.
    const bool stack_pool = g_cache->is_stack_pool();
    const uint64_t top = stack_pool ? g_cache->set_mark() : 0;
    loaded_blocks b;
    b.string_size = header.string_size;
    b.entry_size = header.entry_size;
    b.dependency_size = header.dependency_size;
    b.data_size = header.data_size;
    char* strings = static_cast<char*>(read_block(handle, header.string_offset, header.string_size, length, 1, 1));
    b.dependencies =
        strings != nullptr
            ? static_cast<uint8_t*>(read_block(handle, header.dependency_offset, header.dependency_size, length, 16, 0))
            : nullptr;
    bool ok = strings != nullptr && b.dependencies != nullptr;
    if (ok && header.data_size != 0) {
        b.data = static_cast<uint8_t*>(read_block(handle, header.data_offset, header.data_size, length, 16, 0));
        ok = b.data != nullptr;
    }
    if (ok) {
        b.entries = static_cast<uint8_t*>(read_block(handle, header.entry_offset, header.entry_size, length, 8, 0));
        ok = b.entries != nullptr;
    }
    cfile_close(handle);
    if (!ok) {
        if (stack_pool) {
            g_cache->release_to(top);
        }
        content_refuse(path, "a block lies outside the file, is short or does not fit the cache allocator");
        return;
    }
    strings[header.string_size] = '\0';
    b.strings = strings;
    relocate_dependencies(b);

    uint64_t at = 0;
    while (at < b.entry_size) {
        uint8_t* const record = b.entries + at;
        uint32_t kind = ASSET_CACHE_KIND_DATA;
        const char* bad = nullptr;
        if (b.entry_size - at < sizeof(asset_cache_file_record)) {
            bad = "record cut short";
        } else {
            uint32_t kind_flags;
            std::memcpy(&kind_flags, record + offsetof(asset_cache_file_record, kind_flags), 4);
            kind = kind_flags & ASSET_CACHE_KIND_MASK;
            // A kind this build does not know has an unknown size: nothing
            // after it can be read.
            if (kind > ASSET_CACHE_KIND_PACKFILE) {
                bad = "record of unknown kind";
            }
        }
        const uint64_t size =
            kind == ASSET_CACHE_KIND_VFILE ? sizeof(asset_cache_file_vfile_record) : sizeof(asset_cache_file_record);
        if (bad == nullptr) {
            bad = b.entry_size - at < size ? "record cut short" : relocate(b, record, kind);
        }
        if (bad != nullptr) {
            content_refuse(path, "entry at %llu: %s; the entries from it on are not used",
                           static_cast<unsigned long long>(at), bad);
            break;
        }
        asset_cache_data* const entry = reinterpret_cast<asset_cache_data*>(record);
        g_entries->add_with_data(entry->name, entry);
        at += size;
    }
}

// The pooled copy of `text` (its first `length` bytes), added to the string
// table when new; null when the cache allocator is full.
const char* pool_string(const char* text, size_t length)
{
    char key[NAME_MAX_BYTES];
    if (length >= sizeof key) {
        return nullptr;
    }
    std::memcpy(key, text, length);
    key[length] = '\0';
    const uint16_t found = g_strings->find(key);
    if (found != string_table::none) {
        return g_strings->key_at(found);
    }
    char* const copy = static_cast<char*>(g_cache->alloc(length + 1, 1));
    if (copy == nullptr) {
        return nullptr;
    }
    std::memcpy(copy, key, length + 1);
    // A full table leaves the string unshared.
    g_strings->add_with_data(copy, 0);
    return copy;
}

// Last-write time of the file a find record names: the archive's own time
// for an entry of a packfile.
uint64_t found_time(const cfile_find_record& found)
{
    if (found.kind == CFILE_KIND_PACKFILE) {
        sys_file_info info{};
        const packfile_record* const owner = found.entry.owner;
        return owner != nullptr && sys_file_stat(owner->path, &info) ? info.write_time : 0;
    }
    return found.write_time;
}

asset_cache_vfile_data* read_entry(const char* path, uint64_t time_stamp, uint64_t keep)
{
    const allocator_mark_guard scratch_guard(g_scratch, __FILE__, __LINE__);
    uint64_t data_size = 0;
    v_file_header* const header = v_file_header_read(path, g_scratch, false, keep, false, &data_size);
    if (header == nullptr) {
        return nullptr;
    }
    uint32_t count = 0;
    for (const char* n = v_file_header_first_name(header); n != nullptr; n = v_file_header_next_name(header, n)) {
        // Dependency names become paths: none may lead out of the content.
        if (!cfile_is_content_name(n)) {
            content_refuse(path, "dependency %s leaves the content", n);
            return nullptr;
        }
        if (++count > 0xFFFF) {
            content_refuse(path, "more than 65,535 dependencies");
            return nullptr;
        }
    }

    const bool stack_pool = g_cache->is_stack_pool();
    const uint64_t top = stack_pool ? g_cache->set_mark() : 0;
    auto fail = [&]() -> asset_cache_vfile_data* {
        if (stack_pool) {
            g_cache->release_to(top);
        }
        content_refuse(path, "no room in the cache allocator for its entry");
        return nullptr;
    };
    auto* const entry =
        static_cast<asset_cache_vfile_data*>(g_cache->alloc(sizeof(asset_cache_vfile_data), alignof(uint64_t)));
    if (entry == nullptr) {
        return fail();
    }
    std::memset(static_cast<void*>(entry), 0, sizeof *entry);
    entry->kind_flags = ASSET_CACHE_KIND_VFILE;
    entry->time_stamp = time_stamp;
    entry->data_size = data_size;
    entry->name = pool_string(path, std::strlen(path));
    if (entry->name == nullptr) {
        return fail();
    }
    if (data_size != 0) {
        entry->data = static_cast<uint8_t*>(g_cache->alloc(data_size, 16));
        if (entry->data == nullptr) {
            return fail();
        }
        std::memcpy(entry->data, v_file_header_data(header), data_size);
    }
    if (count != 0) {
        entry->dependencies = static_cast<asset_cache_dependency*>(
            g_cache->alloc(sizeof(asset_cache_dependency) * count, alignof(asset_cache_dependency)));
        if (entry->dependencies == nullptr) {
            return fail();
        }
        uint32_t i = 0;
        for (const char* n = v_file_header_first_name(header); n != nullptr; n = v_file_header_next_name(header, n)) {
            const char* const extension = path_get_extension(n);
            const size_t base_length = static_cast<size_t>(extension - n);
            asset_cache_dependency& d = entry->dependencies[i++];
            d.base = pool_string(n, base_length);
            d.extension = pool_string(extension, std::strlen(extension));
            if (d.base == nullptr || d.extension == nullptr) {
                return fail();
            }
        }
        entry->dependency_count = static_cast<uint16_t>(count);
    }
    g_entries->add_with_data(entry->name, entry);
    return entry;
}

}  // namespace

bool asset_cache_load(const char* base_path, int32_t platform, v_allocator* scratch, v_allocator* cache)
{
    if (g_loaded || scratch == nullptr || cache == nullptr) {
        return content_refuse(base_path, "asset cache loaded already, or no scratch or cache allocator");
    }
    const cfile_search_path_scope disk(CFILE_KIND_DISK, CFILE_PATH_DISK);
    const bool stack_pool = cache->is_stack_pool();
    const uint64_t top = stack_pool ? cache->set_mark() : 0;
    void* const entries = cache->alloc(sizeof(entry_table), alignof(entry_table));
    void* const strings = entries != nullptr ? cache->alloc(sizeof(string_table), alignof(string_table)) : nullptr;
    if (strings == nullptr) {
        if (stack_pool) {
            cache->release_to(top);
        }
        return content_refuse(base_path, "no room in the cache allocator for the asset cache's tables");
    }
    // Default-initialised, not value-initialised: "()" would zero the whole
    // key and data arrays (about 800 KB, fresh pages at every world load)
    // before the constructor links the buckets; an entry's key and data are
    // only read once an add has written them.
    g_entries = new (entries) entry_table;
    g_strings = new (strings) string_table;
    g_scratch = scratch;
    g_cache = cache;
    g_loaded = true;
    if (base_path != nullptr) {
        load_file(base_path, platform);
    }
    return true;
}

void asset_cache_unload()
{
    if (!g_loaded) {
        return;
    }
    g_entries->~entry_table();
    g_strings->~string_table();
    g_entries = nullptr;
    g_strings = nullptr;
    g_scratch = nullptr;
    g_cache = nullptr;
    g_loaded = false;
}

asset_cache_vfile_data* asset_cache_get_vfile(const char* path, uint64_t max_data_size, bool whole_file)
{
    if (!g_loaded || path == nullptr) {
        return nullptr;
    }
    asset_cache_data* const* const listed = g_entries->find_data(path);
    asset_cache_data* entry = listed != nullptr ? *listed : nullptr;

    cfile_find_record found;
    const bool exists = cfile_find(&found, path);
    const uint64_t time_stamp = exists ? found_time(found) : 0;
    if (entry != nullptr) {
        const bool vfile = (entry->kind_flags & ASSET_CACHE_KIND_MASK) == ASSET_CACHE_KIND_VFILE;
        const bool fresh = exists && (time_stamp == 0 || time_stamp <= entry->time_stamp);
        if (!vfile || !fresh) {
            g_entries->remove(path);
            entry = nullptr;
        }
    }
    if (entry == nullptr) {
        if (!exists) {
            return nullptr;
        }
        const uint64_t keep = whole_file || found.size < max_data_size ? found.size : max_data_size;
        entry = read_entry(path, time_stamp, keep);
        if (entry == nullptr) {
            return nullptr;
        }
    }
    entry->flags |= ASSET_CACHE_FLAG_USED;
    return static_cast<asset_cache_vfile_data*>(entry);
}

const char* asset_cache_vfile_dependency_base(const asset_cache_vfile_data* entry, uint32_t index)
{
    return entry != nullptr && index < entry->dependency_count ? entry->dependencies[index].base : nullptr;
}

const char* asset_cache_vfile_dependency_ext(const asset_cache_vfile_data* entry, uint32_t index)
{
    return entry != nullptr && index < entry->dependency_count ? entry->dependencies[index].extension : nullptr;
}

bool asset_cache_vfile_dependency_name(const asset_cache_vfile_data* entry, uint32_t index, char* buffer, size_t size)
{
    if (entry == nullptr || buffer == nullptr || size == 0 || index >= entry->dependency_count) {
        return false;
    }
    const asset_cache_dependency& d = entry->dependencies[index];
    const int n = std::snprintf(buffer, size, "%s%s", d.base, d.extension);
    return n >= 0 && static_cast<size_t>(n) < size;
}

void install_progress_init()
{
    g_install_progress.store(100);
}

bool install_is_complete()
{
    return g_install_progress.load() == 100;
}

int32_t install_progress()
{
    return g_install_progress.load();
}
