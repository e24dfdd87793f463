// Packfile archives: mounting, the entry registry and lookups.
#include "lib/jolib/cfile/packfile.h"

#include <atomic>
#include <cstring>
#include <new>

#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/os_file.h"
#include "lib/jolib/util/compress/compress.h"
#include "lib/jolib/util/debug/content_refuse.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/hash/hash_functions.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/strings/string_util.h"
#include "lib/jolib/util/threads/rwlock.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t PRIORITY_ROWS = 3;
constexpr uint32_t PRIORITY_ROW_SIZE = 8;
constexpr uint32_t SLOT_TAIL = 103;  // probes start below the last 103 slots

struct registry_item {
    uint32_t hash;
    packfile_entry* entry;
};

// A slot keeps its item's hash beside the item, so that a probe passes
// items of other names without reading them.
struct registry_slot {
    uint32_t hash;
    uint32_t item;  // item index + 1; 0 is empty
};

struct temp_level {
    uint32_t registry_count;
    uint64_t pool_top;
};

struct perm_marks {
    uint64_t before;
    uint64_t after;
};

struct packfile_system {
    packfile_settings settings;
    packfile_record* permanent;
    perm_marks* marks;
    uint32_t permanent_count;
    packfile_record* temporary;
    // One descriptor per record, outliving the records' clearing at a pop:
    // its generation tells entries of a popped archive from those of the
    // next archive pushed into the same record.
    packfile_archive_file* permanent_files;
    packfile_archive_file* temporary_files;
    temp_level* levels;
    uint32_t depth;
    registry_item* items;
    uint32_t item_count;
    registry_slot* slots;
    uint32_t slot_count;
    mempool pool;
    mempool temp_pool;
    void* pool_block;
    void* temp_block;
};

// Guards the record arrays, the stack, the registry and the pools: mounts
// and pops take it for writing, lookups for reading (I/O threads look up
// while loaders mount).
rwlock_mt g_lock;
packfile_system* g_sys = nullptr;

os_critical_section g_priority_lock;
packfile_record* g_priority[PRIORITY_ROWS][PRIORITY_ROW_SIZE];
uint32_t g_priority_count[PRIORITY_ROWS];
// Archives in all rows; lookups skip the rows' lock while it is 0 (the
// rows are usually empty).
std::atomic<uint32_t> g_priority_total{0};

// The slot table as packfile_prepare_lookup sees it, without the lock:
// published by init and withdrawn by shutdown. A prefetch never faults, so
// one that reads a table being withdrawn does no harm.
std::atomic<const registry_slot*> g_prefetch_slots{nullptr};
std::atomic<uint32_t> g_prefetch_slot_count{0};

uint32_t slot_start(uint32_t hash, uint32_t slot_count)
{
    return hash % (slot_count - SLOT_TAIL);
}

uint32_t slot_start(uint32_t hash)
{
    return slot_start(hash, g_sys->slot_count);
}

// The name a path is registered under is its file name part, when there is
// one and it fits the registry (two long names must not alias by being cut).
packfile_lookup_key registry_key_of(const char* path)
{
    packfile_lookup_key key;
    key.valid = path && path_get_filename(key.name, sizeof key.name, path) && key.name[0] != '\0';
    key.hash = key.valid ? string_hash_rol6_nocase(key.name) : 0;
    return key;
}

void register_entries(packfile_record* record)
{
    for (uint64_t i = 0; i < record->entry_count; ++i) {
        packfile_entry* e = &record->directory[i];
        if (!e->name) {
            continue;
        }
        const uint32_t hash = string_hash_rol6_nocase(e->name);
        const uint32_t item = g_sys->item_count++;
        g_sys->items[item] = {hash, e};
        for (uint32_t s = slot_start(hash); s < g_sys->slot_count; ++s) {
            if (g_sys->slots[s].item == 0) {
                g_sys->slots[s] = {hash, item + 1};
                break;
            }
        }
    }
}

uint32_t named_entries(const packfile_record* record)
{
    uint32_t n = 0;
    for (uint64_t i = 0; i < record->entry_count; ++i) {
        n += record->directory[i].name ? 1 : 0;
    }
    return n;
}

// Removes the registry items from `first` on, newest first.
void unregister_from(uint32_t first)
{
    while (g_sys->item_count > first) {
        const uint32_t item = --g_sys->item_count;
        for (uint32_t s = slot_start(g_sys->items[item].hash); s < g_sys->slot_count; ++s) {
            if (g_sys->slots[s].item == item + 1) {
                g_sys->slots[s] = {};
                break;
            }
        }
        g_sys->items[item] = {};
    }
}

const packfile_entry* find_locked(const packfile_lookup_key& key, uint32_t mask)
{
    if (!key.valid) {
        return nullptr;
    }
    const char* const name = key.name;
    if (g_priority_total.load(std::memory_order_acquire) != 0) {
        os_critical_section_scope guard(g_priority_lock);
        for (uint32_t row = 0; row < PRIORITY_ROWS; ++row) {
            for (uint32_t i = 0; i < g_priority_count[row]; ++i) {
                const packfile_record* r = g_priority[row][i];
                for (uint64_t k = 0; k < r->entry_count; ++k) {
                    const packfile_entry* e = &r->directory[k];
                    if (e->name && string_equal_nocase(e->name, name)) {
                        return e;
                    }
                }
            }
        }
    }
    if (!g_sys) {
        return nullptr;
    }
    const uint32_t hash = key.hash;
    const packfile_entry* match = nullptr;
    for (uint32_t s = slot_start(hash); s < g_sys->slot_count; ++s) {
        const registry_slot slot = g_sys->slots[s];
        if (slot.item == 0) {
            break;
        }
        if (slot.hash != hash) {
            continue;
        }
        const registry_item& it = g_sys->items[slot.item - 1];
        if (!it.entry->name) {
            return nullptr;
        }
        if (string_equal_nocase(it.entry->name, name)) {
            match = it.entry;
        }
    }
    if (match && (match->owner->flags & mask)) {
        return match;
    }
    return nullptr;
}

// Reads `size` bytes at `offset` of the archive; false when short.
bool read_at(cfile_handle* h, uint64_t offset, void* dest, uint64_t size)
{
    if (size == 0) {
        return true;
    }
    return cfile_seek(h, static_cast<int64_t>(offset), 0) && cfile_read(dest, size, h) == size;
}

// Checks a header image against the file it came from: why it is refused,
// or null.
const char* header_refusal(const packfile_record* r, uint64_t file_length)
{
    if (r->magic != PACKFILE_MAGIC) {
        return "not a packfile (bad magic)";
    }
    if (r->version != 5 && r->version != 6) {
        return "packfile version is not 5 or 6";
    }
    if (r->entry_count >= 0xFFFFFFFFull / PACKFILE_ENTRY_SIZE ||
        r->entry_count * PACKFILE_ENTRY_SIZE > r->directory_size) {
        return "entry count does not fit the directory";
    }
    if (r->directory_size > file_length || r->names_size > file_length) {
        return "directory or names larger than the file";
    }
    const uint64_t data_block = 1 + packfile_blocks(r->directory_size) + packfile_blocks(r->names_size);
    if (data_block * PACKFILE_BLOCK > file_length && r->entry_count != 0) {
        return "directory and names run past the end of the file";
    }
    return nullptr;
}

// Replaces name offsets by addresses and assigns start blocks; false, with
// the refusal sent, when an offset or an entry lies outside the names block
// or the file.
bool fix_up(packfile_record* r, uint64_t file_length)
{
    const bool condensed = (r->flags & PACKFILE_CONDENSED) != 0;
    const bool compressed = (r->flags & PACKFILE_COMPRESSED) != 0;
    const uint64_t first = 1 + packfile_blocks(r->directory_size) + packfile_blocks(r->names_size);
    const uint64_t file_blocks = packfile_blocks(file_length);
    uint64_t block = first;
    for (uint64_t i = 0; i < r->entry_count; ++i) {
        packfile_entry* e = &r->directory[i];
        const uint64_t raw = reinterpret_cast<uint64_t>(e->name) & 0xFFFFFFFFull;
        if (raw == PACKFILE_NO_NAME) {
            e->name = nullptr;
        } else if (raw < r->names_size) {
            e->name = r->names + raw;
        } else {
            return content_refuse(r->name, "entry %llu: name lies outside the names block",
                                  static_cast<unsigned long long>(i));
        }
        const uint64_t stored = compressed ? e->compressed_size : e->size;
        if (condensed) {
            // Offsets into the (decompressed) data area, which is held whole
            // in memory.
            const uint64_t at = (r->flags & PACKFILE_BYTE_OFFSETS) ? e->byte_offset
                                : e->start_block >= first          ? (e->start_block - first) * PACKFILE_BLOCK
                                                                   : ~0ull;
            if (at > r->data_size || e->size > r->data_size - at) {
                return content_refuse(r->name, "entry %llu (%s) lies outside the data",
                                      static_cast<unsigned long long>(i), e->name ? e->name : "no name");
            }
        } else {
            const uint64_t need = packfile_blocks(stored);
            if (stored > file_length || block > file_blocks || need > file_blocks - block) {
                return content_refuse(r->name, "entry %llu (%s) lies beyond the end of the file",
                                      static_cast<unsigned long long>(i), e->name ? e->name : "no name");
            }
            e->start_block = block;
            block += need;
        }
        e->owner = r;
    }
    return true;
}

// Loads the data area into memory from the allocator. A condensed
// compressed archive is decompressed once (its record is then marked as
// holding decompressed data); other archives keep their stored bytes.
bool load_data_into(packfile_record* r, cfile_handle* h, v_allocator* allocator);

bool load_data(packfile_record* r, cfile_handle* h, v_allocator* allocator)
{
    // A failed load gives the allocator's memory back: stack pools to their
    // mark, others block by block.
    const bool stack = allocator->is_stack_pool();
    const uint64_t top = stack ? allocator->set_mark() : 0;
    if (load_data_into(r, h, allocator)) {
        return true;
    }
    if (stack) {
        allocator->release_to(top);
    } else if (r->data) {
        allocator->free(r->data);
    }
    r->data = nullptr;
    r->data_held = 0;
    return false;
}

// Grows `*bytes` (the stored data size of a block-aligned archive) to the
// end of the last entry when the directory reaches past it: writers differ
// on whether the padding between entries counts in the header's size, and
// entries past the loaded bytes would be lost. `available` is what the file
// holds after the names. False, with an error naming the entry, when an
// entry lies beyond the file.
bool aligned_data_extent(const packfile_record* r, uint64_t available, uint64_t* bytes)
{
    const bool compressed = (r->flags & PACKFILE_COMPRESSED) != 0;
    for (uint64_t i = 0; i < r->entry_count; ++i) {
        const packfile_entry* e = &r->directory[i];
        const uint64_t at = packfile_entry_offset(e);
        const uint64_t size = compressed ? e->compressed_size : e->size;
        if (at > available || size > available - at) {
            return content_refuse(r->name, "entry %llu (%s) lies beyond the end of the file",
                                  static_cast<unsigned long long>(i), e->name ? e->name : "no name");
        }
        if (at + size > *bytes) {
            *bytes = at + size;
        }
    }
    return true;
}

bool load_data_into(packfile_record* r, cfile_handle* h, v_allocator* allocator)
{
    const bool compressed = (r->flags & PACKFILE_COMPRESSED) != 0;
    const bool condensed = (r->flags & PACKFILE_CONDENSED) != 0;
    const uint64_t first = 1 + packfile_blocks(r->directory_size) + packfile_blocks(r->names_size);
    const uint64_t stored = compressed ? r->compressed_data_size : r->data_size;
    const uint64_t length = cfile_length(h);
    if (first * PACKFILE_BLOCK > length || stored > length - first * PACKFILE_BLOCK) {
        return content_refuse(r->name, "its data runs past the end of the file");
    }
    if (compressed && condensed) {
        if (!allocator->can_alloc(r->data_size ? r->data_size : 1, 16)) {
            return false;
        }
        auto* data = static_cast<uint8_t*>(allocator->alloc(r->data_size ? r->data_size : 1, 16));
        r->data = data;
        if (!data || !cfile_seek(h, static_cast<int64_t>(first * PACKFILE_BLOCK), 0)) {
            return false;
        }
        // The stream is read from the archive file through a window handle
        // covering just the data area.
        auto* packed = static_cast<uint8_t*>(heap_alloc_locked(stored ? stored : 1, 16));
        if (!packed) {
            return false;
        }
        bool ok = cfile_read(packed, stored, h) == stored;
        if (ok) {
            cfile_handle* m = cfile_open_memory(packed, stored, "rb");
            void* dst[1] = {data};
            const uint64_t sizes[1] = {r->data_size};
            ok = m && cfile_read_scatter(dst, m, sizes, 1) == r->data_size && cfile_error(m) == CFILE_ERROR_NONE;
            cfile_close(m);
        }
        heap_free_locked(packed);
        if (!ok) {
            return content_refuse(r->name, "its compressed data could not be unpacked");
        }
        r->data = data;
        r->data_held = r->data_size;
        r->data_decompressed = true;
    } else {
        uint64_t bytes = stored;
        if (!condensed && !aligned_data_extent(r, length - first * PACKFILE_BLOCK, &bytes)) {
            return false;
        }
        if (!allocator->can_alloc(bytes ? bytes : 1, 16)) {
            return false;
        }
        auto* data = static_cast<uint8_t*>(allocator->alloc(bytes ? bytes : 1, 16));
        r->data = data;
        if (!data) {
            return false;
        }
        if (!read_at(h, first * PACKFILE_BLOCK, data, bytes)) {
            return content_refuse(r->name, "its data could not be read");
        }
        r->data = data;
        r->data_held = bytes;
        r->data_decompressed = false;
    }
    return true;
}

// Loads the archive open on `h` into `r` with directory and names from
// `pool`. Nothing is registered or kept on failure; the pool is rolled back
// by the caller from its mark.
bool load_archive(packfile_record* r, cfile_handle* h, v_allocator* pool, bool do_register, v_allocator* data_allocator,
                  uint32_t marks, perm_marks* pm)
{
    const uint32_t previous_flags = r->flags;
    const uint64_t previous_base = r->base_offset;
    char name[65];
    char path[256];
    safe_strncpy(name, h->name, sizeof(name));
    safe_strncpy(path, h->path, sizeof(path));
    uint8_t block[PACKFILE_HEADER_SIZE];
    const uint64_t length = cfile_length(h);
    if (length < PACKFILE_HEADER_SIZE || !read_at(h, 0, block, PACKFILE_HEADER_SIZE)) {
        return content_refuse(name, "shorter than a packfile header");
    }
    std::memset(r, 0, sizeof(*r));
    r->magic = get_le32(block + 0);
    r->version = get_le32(block + 4);
    safe_strncpy(r->name, name, sizeof(r->name));
    safe_strncpy(r->path, path, sizeof(r->path));
    r->flags = get_le32(block + 332) | previous_flags;
    r->base_offset = (previous_flags & PACKFILE_KEEP_BASE) ? previous_base : get_le64(block + 336);
    r->entry_count = get_le64(block + 344);
    r->directory_size = get_le64(block + 360);
    r->names_size = get_le64(block + 368);
    r->data_size = get_le64(block + 376);
    r->compressed_data_size = get_le64(block + 384);
    if (const char* reason = header_refusal(r, length)) {
        return content_refuse(name, "%s", reason);
    }
    const uint64_t dir_bytes = r->entry_count * PACKFILE_ENTRY_SIZE;
    // Room for the directory, the names with a forced terminator, and the
    // alignment gaps.
    if (!pool->can_alloc(dir_bytes + r->names_size + 1 + 32, 16)) {
        return content_refuse(name, "no room in the packfile pool for its directory and names");
    }
    if (pm) {
        pm->before = pool->set_mark();
    }
    r->directory = static_cast<packfile_entry*>(pool->alloc(dir_bytes ? dir_bytes : 1, 16));
    r->names = static_cast<char*>(pool->alloc(r->names_size + 1, 16));
    if (pm) {
        pm->after = pool->set_mark();
    }
    if (!r->directory || !r->names || !read_at(h, PACKFILE_BLOCK, r->directory, dir_bytes) ||
        !read_at(h, (1 + packfile_blocks(r->directory_size)) * PACKFILE_BLOCK, r->names, r->names_size)) {
        return content_refuse(name, "directory or names could not be read");
    }
    r->names[r->names_size] = '\0';
    if (!fix_up(r, length)) {
        return false;
    }
    if (do_register) {
        if (g_sys->item_count + static_cast<uint64_t>(named_entries(r)) > g_sys->settings.registry_capacity) {
            return content_refuse(name, "its entries do not fit the registry (%u names at most)",
                                  g_sys->settings.registry_capacity);
        }
    }
    if (data_allocator) {
        if (!load_data(r, h, data_allocator)) {
            return false;
        }
        r->flags |= PACKFILE_SEARCH_MEMORY;
    } else {
        r->flags |= cfile_search_mask(h->path_id);
    }
    r->flags |= marks;
    r->base_offset = cfile_file_offset(h);
    if (do_register) {
        register_entries(r);
    }
    return true;
}

// Entries of an archive read from disk are read through one descriptor kept
// for the archive's lifetime. An archive that cannot be opened again by its
// path (one found inside another archive) keeps none, and its entries do
// not open.
void keep_descriptor(packfile_record* r, packfile_archive_file* file, const v_allocator* data_allocator)
{
    r->file = file;
    if (!data_allocator) {
        packfile_archive_file_open(file, r->path);
    }
}

uint32_t marks_of(bool mark_400, bool mark_8000)
{
    return (mark_400 ? PACKFILE_MARK_400 : 0u) | (mark_8000 ? PACKFILE_MARK_8000 : 0u);
}

// Caller holds the rows' lock.
void count_priority()
{
    uint32_t total = 0;
    for (const uint32_t n : g_priority_count) {
        total += n;
    }
    g_priority_total.store(total, std::memory_order_release);
}

void remove_from_priority(const packfile_record* r)
{
    os_critical_section_scope guard(g_priority_lock);
    for (uint32_t row = 0; row < PRIORITY_ROWS; ++row) {
        uint32_t k = 0;
        for (uint32_t i = 0; i < g_priority_count[row]; ++i) {
            if (g_priority[row][i] != r) {
                g_priority[row][k++] = g_priority[row][i];
            }
        }
        g_priority_count[row] = k;
    }
    count_priority();
}

// Pops the top level; caller holds the lock exclusively.
uint64_t pop_locked()
{
    if (!g_sys || g_sys->depth == 0) {
        return 0;
    }
    const uint32_t level = --g_sys->depth;
    packfile_record* r = &g_sys->temporary[level];
    const uint64_t count = r->entry_count;
    packfile_archive_file_close(r->file);
    remove_from_priority(r);
    unregister_from(g_sys->levels[level].registry_count);
    g_sys->temp_pool.release_to(g_sys->levels[level].pool_top);
    std::memset(r, 0, sizeof(*r));
    return count;
}

// Pushes a temporary archive. Takes the lock itself: the archive is opened
// first, unlocked, because opening looks the path up in the registry.
bool push(const char* path, packfile_record** out_record, cfile_handle** out_handle, v_allocator* data_allocator,
          uint32_t marks)
{
    char file_name[65];
    path_get_filename(file_name, sizeof(file_name), path);
    if (packfile_record* r = packfile_find_temporary_by_name(file_name)) {
        if (out_record) {
            *out_record = r;
        }
        return true;
    }
    cfile_handle* h = cfile_open(path, "rb", 0, 1);
    if (!h) {
        return content_refuse(path, "cannot be opened");
    }
    g_lock.lock_write();
    if (!g_sys || g_sys->depth >= g_sys->settings.temporary_count) {
        g_lock.unlock_write();
        cfile_close(h);
        return content_refuse(path, "no room for another temporary archive");
    }
    for (uint32_t i = 0; i < g_sys->depth; ++i) {
        if (string_equal_nocase(g_sys->temporary[i].name, file_name)) {
            if (out_record) {
                *out_record = &g_sys->temporary[i];
            }
            g_lock.unlock_write();
            cfile_close(h);
            return true;
        }
    }
    const uint32_t level = g_sys->depth;
    g_sys->levels[level] = {g_sys->item_count, g_sys->temp_pool.set_mark()};
    packfile_record* r = &g_sys->temporary[level];
    std::memset(r, 0, sizeof(*r));
    g_sys->depth = level + 1;
    if (!load_archive(r, h, &g_sys->temp_pool, true, data_allocator, marks, nullptr)) {
        pop_locked();
        g_lock.unlock_write();
        cfile_close(h);
        return false;
    }
    keep_descriptor(r, &g_sys->temporary_files[level], data_allocator);
    if (out_record) {
        *out_record = r;
    }
    g_lock.unlock_write();
    if (out_handle) {
        *out_handle = h;
    } else {
        cfile_close(h);
    }
    return true;
}

packfile_archive_file* new_files(uint64_t count)
{
    auto* files = static_cast<packfile_archive_file*>(heap_alloc_locked(sizeof(packfile_archive_file) * count, 16));
    if (files) {
        for (uint64_t i = 0; i < count; ++i) {
            new (&files[i]) packfile_archive_file();
        }
    }
    return files;
}

void delete_files(packfile_archive_file* files, uint64_t count)
{
    if (!files) {
        return;
    }
    for (uint64_t i = 0; i < count; ++i) {
        packfile_archive_file_close(&files[i]);
        files[i].~packfile_archive_file();
    }
    heap_free_locked(files);
}

}  // namespace

uint32_t cfile_search_mask(int32_t path_id)
{
    return path_id == CFILE_PATH_DISK     ? PACKFILE_SEARCH_DISK
           : path_id == CFILE_PATH_MEMORY ? PACKFILE_SEARCH_MEMORY
                                          : 0;
}

bool packfile_system_init(const packfile_settings* settings)
{
    g_lock.lock_write();
    const rwlock_guard_release guard(&g_lock, true);
    if (g_sys) {
        return true;
    }
    if (!settings || settings->registry_capacity == 0) {
        return false;
    }
    void* block = heap_alloc_locked(sizeof(packfile_system), alignof(packfile_system));
    if (!block) {
        return false;
    }
    packfile_system* s = new (block) packfile_system();
    s->settings = *settings;
    s->slot_count =
        3 * settings->registry_capacity + 100 > SLOT_TAIL ? 3 * settings->registry_capacity + 100 : SLOT_TAIL + 1;
    s->permanent = static_cast<packfile_record*>(
        heap_alloc_locked(sizeof(packfile_record) * (settings->permanent_count + 1ull), 16));
    s->marks = static_cast<perm_marks*>(heap_alloc_locked(sizeof(perm_marks) * (settings->permanent_count + 1ull), 16));
    s->temporary = static_cast<packfile_record*>(
        heap_alloc_locked(sizeof(packfile_record) * (settings->temporary_count + 1ull), 16));
    s->levels =
        static_cast<temp_level*>(heap_alloc_locked(sizeof(temp_level) * (settings->temporary_count + 1ull), 16));
    s->items = static_cast<registry_item*>(heap_alloc_locked(sizeof(registry_item) * settings->registry_capacity, 16));
    s->slots = static_cast<registry_slot*>(heap_alloc_locked(sizeof(registry_slot) * s->slot_count, 16));
    s->permanent_files = new_files(settings->permanent_count + 1ull);
    s->temporary_files = new_files(settings->temporary_count + 1ull);
    s->pool_block = heap_alloc_locked(settings->pool_size ? settings->pool_size : 16, 16);
    s->temp_block = heap_alloc_locked(settings->temp_pool_size ? settings->temp_pool_size : 16, 16);
    g_sys = s;
    if (!s->permanent || !s->marks || !s->temporary || !s->levels || !s->items || !s->slots || !s->pool_block ||
        !s->temp_block || !s->permanent_files || !s->temporary_files) {
        // The write lock is re-entrant: shutdown takes it again.
        packfile_shutdown();
        return false;
    }
    std::memset(s->permanent, 0, sizeof(packfile_record) * (settings->permanent_count + 1ull));
    std::memset(s->temporary, 0, sizeof(packfile_record) * (settings->temporary_count + 1ull));
    std::memset(s->items, 0, sizeof(registry_item) * settings->registry_capacity);
    std::memset(s->slots, 0, sizeof(registry_slot) * s->slot_count);
    s->pool.init(s->pool_block, settings->pool_size, "packfile_pool", 16, 0);
    s->temp_pool.init(s->temp_block, settings->temp_pool_size, "temp packfile", 16, 0);
    g_prefetch_slot_count.store(s->slot_count, std::memory_order_release);
    g_prefetch_slots.store(s->slots, std::memory_order_release);
    return true;
}

void packfile_shutdown()
{
    g_lock.lock_write();
    const rwlock_guard_release guard(&g_lock, true);
    {
        os_critical_section_scope pguard(g_priority_lock);
        for (uint32_t& n : g_priority_count) {
            n = 0;
        }
        count_priority();
    }
    packfile_system* s = g_sys;
    if (!s) {
        return;
    }
    g_prefetch_slots.store(nullptr, std::memory_order_release);
    g_sys = nullptr;
    delete_files(s->permanent_files, s->settings.permanent_count + 1ull);
    delete_files(s->temporary_files, s->settings.temporary_count + 1ull);
    heap_free_locked(s->permanent);
    heap_free_locked(s->marks);
    heap_free_locked(s->temporary);
    heap_free_locked(s->levels);
    heap_free_locked(s->items);
    heap_free_locked(s->slots);
    s->pool.init(nullptr, 0, "packfile_pool", 16, 0);
    s->temp_pool.init(nullptr, 0, "temp packfile", 16, 0);
    heap_free_locked(s->pool_block);
    heap_free_locked(s->temp_block);
    s->~packfile_system();
    heap_free_locked(s);
}

bool packfile_mount(const char* path, v_allocator* data_allocator, void*, bool mark_400, bool mark_8000)
{
    if (!path) {
        return false;
    }
    char file_name[65];
    path_get_filename(file_name, sizeof(file_name), path);
    if (packfile_find_by_name(file_name)) {
        return true;
    }
    // Opened unlocked: opening looks the path up in the registry.
    cfile_handle* h = cfile_open(path, "rb");
    if (!h) {
        return content_refuse(path, "cannot be opened");
    }
    g_lock.lock_write();
    bool ok = false;
    bool done = false;
    if (!g_sys || g_sys->permanent_count >= g_sys->settings.permanent_count) {
        done = true;
        content_refuse(path, "no room for another permanent archive");
    } else {
        for (uint32_t i = 0; i < g_sys->permanent_count; ++i) {
            if (string_equal_nocase(g_sys->permanent[i].name, file_name)) {
                ok = done = true;
            }
        }
    }
    // Popping a temporary archive cuts the registry back to its count at the
    // push: permanent names registered above it would be lost.
    if (!done && g_sys->depth > 0) {
        done = true;
        content_refuse(path, "cannot be mounted for good while a temporary archive is pushed");
    }
    if (!done) {
        const uint32_t index = g_sys->permanent_count;
        packfile_record* r = &g_sys->permanent[index];
        std::memset(r, 0, sizeof(*r));
        const uint64_t top = g_sys->pool.set_mark();
        const uint32_t items = g_sys->item_count;
        ok =
            load_archive(r, h, &g_sys->pool, true, data_allocator, marks_of(mark_400, mark_8000), &g_sys->marks[index]);
        if (ok) {
            keep_descriptor(r, &g_sys->permanent_files[index], data_allocator);
            g_sys->permanent_count = index + 1;
        } else {
            unregister_from(items);
            g_sys->pool.release_to(top);
            std::memset(r, 0, sizeof(*r));
        }
    }
    g_lock.unlock_write();
    cfile_close(h);
    return ok;
}

bool packfile_open(const char* path, packfile_record** out_record, cfile_handle** out_handle,
                   v_allocator* data_allocator, bool mark_400, bool mark_8000)
{
    if (!path) {
        return false;
    }
    return push(path, out_record, out_handle, data_allocator, marks_of(mark_400, mark_8000));
}

bool packfile_mount_file(const char* path, v_allocator* data_allocator, void*, bool mark_400, bool mark_8000)
{
    return packfile_open(path, nullptr, nullptr, data_allocator, mark_400, mark_8000);
}

bool packfile_mount_to_allocator(const char* path, v_allocator* allocator, packfile_record** out_record, bool mark_400)
{
    if (!path || !allocator) {
        return false;
    }
    return push(path, out_record, nullptr, allocator, marks_of(mark_400, false));
}

bool packfile_load_condensed(const char* path, v_allocator* allocator, packfile_record* record, bool mark_400)
{
    if (!path || !allocator || !record) {
        return false;
    }
    cfile_handle* h = cfile_open(path, "rb", 0, 1);
    if (!h) {
        return content_refuse(path, "cannot be opened");
    }
    const uint64_t top = allocator->set_mark();
    std::memset(record, 0, sizeof(*record));
    // Condensed archives only: peek at the flags before allocating anything.
    uint8_t head[PACKFILE_HEADER_SIZE];
    bool ok = read_at(h, 0, head, sizeof(head)) && (get_le32(head + 332) & PACKFILE_CONDENSED);
    if (!ok) {
        content_refuse(path, "not a condensed archive");
    } else {
        ok = load_archive(record, h, allocator, false, allocator, marks_of(mark_400, false), nullptr);
    }
    cfile_close(h);
    if (!ok) {
        if (allocator->is_stack_pool()) {
            allocator->release_to(top);
        }
        std::memset(record, 0, sizeof(*record));
    }
    return ok;
}

uint64_t packfile_unmount_top()
{
    g_lock.lock_write();
    const rwlock_guard_release guard(&g_lock, true);
    return pop_locked();
}

void packfile_unmount_all_temporary()
{
    g_lock.lock_write();
    const rwlock_guard_release guard(&g_lock, true);
    if (!g_sys) {
        return;
    }
    while (g_sys->depth > 0) {
        pop_locked();
    }
    g_sys->temp_pool.reset();
    std::memset(g_sys->temporary, 0, sizeof(packfile_record) * g_sys->settings.temporary_count);
}

void packfile_add_priority(packfile_record* record, int32_t row)
{
    if (!record || row < 0 || row >= static_cast<int32_t>(PRIORITY_ROWS)) {
        return;
    }
    os_critical_section_scope guard(g_priority_lock);
    for (uint32_t i = 0; i < g_priority_count[row]; ++i) {
        if (g_priority[row][i] == record) {
            return;
        }
    }
    if (g_priority_count[row] < PRIORITY_ROW_SIZE) {
        g_priority[row][g_priority_count[row]++] = record;
        count_priority();
    }
}

packfile_record* packfile_find_by_name(const char* file_name)
{
    g_lock.lock_read();
    const rwlock_guard_release guard(&g_lock, false);
    if (!g_sys || !file_name) {
        return nullptr;
    }
    for (uint32_t i = 0; i < g_sys->permanent_count; ++i) {
        if (string_equal_nocase(g_sys->permanent[i].name, file_name)) {
            return &g_sys->permanent[i];
        }
    }
    return nullptr;
}

packfile_record* packfile_find_temporary_by_name(const char* file_name)
{
    g_lock.lock_read();
    const rwlock_guard_release guard(&g_lock, false);
    if (!g_sys || !file_name) {
        return nullptr;
    }
    for (uint32_t i = 0; i < g_sys->depth; ++i) {
        if (string_equal_nocase(g_sys->temporary[i].name, file_name)) {
            return &g_sys->temporary[i];
        }
    }
    return nullptr;
}

packfile_lookup_key packfile_prepare_lookup(const char* path)
{
    const packfile_lookup_key key = registry_key_of(path);
    const registry_slot* const slots = g_prefetch_slots.load(std::memory_order_acquire);
    const uint32_t slot_count = g_prefetch_slot_count.load(std::memory_order_acquire);
    if (key.valid && slots != nullptr && slot_count > SLOT_TAIL) {
        __builtin_prefetch(&slots[slot_start(key.hash, slot_count)]);
    }
    return key;
}

const packfile_entry* packfile_find_file(const char* path, uint32_t mask)
{
    const packfile_lookup_key key = registry_key_of(path);
    g_lock.lock_read();
    const rwlock_guard_release guard(&g_lock, false);
    return find_locked(key, mask);
}

bool packfile_find_file_copy(const char* path, uint32_t mask, packfile_entry* out, packfile_archive_ref* archive)
{
    return packfile_find_file_copy(registry_key_of(path), mask, out, archive);
}

bool packfile_find_file_copy(const packfile_lookup_key& key, uint32_t mask, packfile_entry* out,
                             packfile_archive_ref* archive)
{
    g_lock.lock_read();
    const rwlock_guard_release guard(&g_lock, false);
    const packfile_entry* e = find_locked(key, mask);
    if (!e || !out) {
        return false;
    }
    *out = *e;
    if (archive) {
        // Descriptors open and close only under the exclusive lock.
        const packfile_record* r = e->owner;
        packfile_archive_file* file = r->file && r->file->fd >= 0 ? r->file : nullptr;
        *archive = {file, file ? file->generation.load() : 0, r->flags};
    }
    return true;
}

uint64_t packfile_entry_offset(const packfile_entry* entry)
{
    if (!entry || !entry->owner) {
        return 0;
    }
    const packfile_record* r = entry->owner;
    if (r->flags & PACKFILE_BYTE_OFFSETS) {
        return entry->byte_offset;
    }
    const uint64_t first = 1 + packfile_blocks(r->directory_size) + packfile_blocks(r->names_size);
    return entry->start_block >= first ? (entry->start_block - first) * PACKFILE_BLOCK : 0;
}

const char* packfile_next_name(uint32_t* position, const char* pattern, bool by_extension, uint32_t mask)
{
    g_lock.lock_read();
    const rwlock_guard_release guard(&g_lock, false);
    if (!g_sys || !position || !pattern) {
        return nullptr;
    }
    const char* want = by_extension && pattern[0] == '.' ? pattern + 1 : pattern;
    while (*position < g_sys->item_count) {
        const packfile_entry* e = g_sys->items[(*position)++].entry;
        if (!e || !e->name) {
            continue;
        }
        if (by_extension) {
            const char* ext = path_get_extension(e->name);
            if (*ext == '.' && string_equal_nocase(ext + 1, want)) {
                return e->name;
            }
        } else if ((mask == 0 || (e->owner->flags & mask)) && wildcard_match_nocase(e->name, pattern)) {
            return e->name;
        }
    }
    return nullptr;
}

uint32_t packfile_registered_count()
{
    g_lock.lock_read();
    const rwlock_guard_release guard(&g_lock, false);
    return g_sys ? g_sys->item_count : 0;
}

uint32_t packfile_temporary_depth()
{
    g_lock.lock_read();
    const rwlock_guard_release guard(&g_lock, false);
    return g_sys ? g_sys->depth : 0;
}

uint64_t packfile_pool_used(bool temporary)
{
    g_lock.lock_read();
    const rwlock_guard_release guard(&g_lock, false);
    if (!g_sys) {
        return 0;
    }
    return temporary ? g_sys->temp_pool.used_bytes() : g_sys->pool.used_bytes();
}
