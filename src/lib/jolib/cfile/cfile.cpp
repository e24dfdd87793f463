// File handles, the search table and reading, writing and positioning over
// the three devices.
#include "lib/jolib/cfile/cfile.h"

#include <cstring>
#include <new>

#include "lib/jolib/cfile/os_file.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/util/compress/compress.h"
#include "lib/jolib/util/containers/index_pool.h"
#include "lib/jolib/util/debug/content_refuse.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/bytes.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/strings/string_hash_table.h"
#include "lib/jolib/util/strings/string_util.h"
#include "platform/file/file.h"
#include "platform/os/os.h"

namespace {

constexpr uint32_t CFILE_MAX_OPEN = 128;

struct search_row {
    int32_t kind;
    int32_t path_id;
    bool enabled;
};

// The search table outlives cfile_init/cfile_shutdown: it is filled once.
os_critical_section g_search_lock;
search_row g_search[CFILE_SEARCH_MAX];
uint32_t g_search_count = 0;

struct cfile_pools {
    locked_index_pool handles;  // "cfile list pool"
    index_pool_node handle_nodes[CFILE_MAX_OPEN];
    cfile_handle handle_records[CFILE_MAX_OPEN];
    locked_index_pool memory;  // "cf_memory_handle pool"
    index_pool_node memory_nodes[CFILE_MAX_OPEN];
    cfile_memory_device memory_records[CFILE_MAX_OPEN];
};

os_critical_section g_init_lock;
cfile_pools* g_pools = nullptr;
os_critical_section g_close_lock;
std::atomic<uint32_t> g_access_flag{0};

// The compressed reader: one transfer buffer, one read at a time. The buffer
// holds the largest block a writer can produce (a full chunk that did not
// compress, at LZ4's bound) with its header and a block of slack.
constexpr uint64_t TRANSFER_SIZE = (COMPRESS_BLOCK_BOUND + COMPRESS_HEADER_SIZE + 4096 + 4095) / 4096 * 4096;
os_critical_section g_compress_lock;
uint8_t* g_transfer = nullptr;

// Platforms 2 and 4 have the other byte order.
bool platform_swaps(int32_t platform)
{
    return platform == 2 || platform == 4;
}

bool mode_valid(const char* mode)
{
    if (!mode) {
        return false;
    }
    const size_t n = std::strlen(mode);
    if (n < 2 || n > 3) {
        return false;
    }
    if (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a') {
        return false;
    }
    if (mode[1] != 't' && mode[1] != 'b') {
        return false;
    }
    return n == 2 || mode[2] == 'e';
}

cfile_handle* take_handle()
{
    if (!g_pools) {
        return nullptr;
    }
    const uint16_t index = g_pools->handles.take();
    if (index == INDEX_POOL_NONE) {
        return nullptr;
    }
    // No other thread sees the handle before it is returned (the pool's lock
    // orders these stores before it), so they need no ordering of their own.
    cfile_handle* h = &g_pools->handle_records[index];
    h->name[0] = '\0';
    h->path[0] = '\0';
    h->source_kind = -1;
    h->device_kind = CFILE_DEVICE_OS;
    h->device = nullptr;
    h->path_id = 0;
    h->mode = 0;
    h->error.store(CFILE_ERROR_NONE, std::memory_order_relaxed);
    h->position = 0;
    h->length = 0;
    h->capacity = ~0ull;
    h->flags.store(0, std::memory_order_relaxed);
    h->pool_index = index;
    return h;
}

void give_handle(cfile_handle* h)
{
    h->device = nullptr;
    h->mode = 0;
    g_pools->handles.release(h->pool_index);
}

cfile_memory_device* take_memory()
{
    const uint16_t index = g_pools->memory.take();
    if (index == INDEX_POOL_NONE) {
        return nullptr;
    }
    cfile_memory_device* m = &g_pools->memory_records[index];
    *m = {};
    m->index = index;
    return m;
}

void set_name(cfile_handle* h, const char* path)
{
    path_get_filename(h->name, sizeof(h->name), path);
    safe_strncpy(h->path, path, sizeof(h->path));
}

bool aborted(const cfile_handle* h)
{
    return (h->flags.load(std::memory_order_relaxed) & CFILE_FLAG_ABORT) != 0;
}

// Where a device's compressed stream lies, for the scatter reader.
struct stream_source {
    cfile_os_file* file = nullptr;           // read through the transfer buffer
    cfile_packfile_device* entry = nullptr;  // or through an archive's descriptor
    const uint8_t* memory = nullptr;         // or straight from memory
    uint64_t start = 0;                      // file offset of the stream
    uint64_t limit = 0;                      // bytes of stream available
    bool compressed_device = false;          // position counts decompressed bytes
};

bool stream_of(cfile_handle* h, stream_source* s)
{
    switch (h->device_kind) {
        case CFILE_DEVICE_OS: {
            auto* f = static_cast<cfile_os_file*>(h->device);
            s->file = f;
            s->start = h->position;
            s->limit = h->length - h->position;
            return true;
        }
        case CFILE_DEVICE_PACKFILE: {
            auto* d = static_cast<cfile_packfile_device*>(h->device);
            const uint32_t flags = d->archive.flags;
            if ((flags & PACKFILE_CONDENSED) || h->path_id != CFILE_PATH_DISK) {
                return false;
            }
            s->entry = d;
            if (flags & PACKFILE_COMPRESSED) {
                // A compressed entry's stream is read from its beginning.
                if (h->position != 0) {
                    return false;
                }
                s->start = d->entry.start_block * PACKFILE_BLOCK;
                s->limit = d->entry.compressed_size;
                s->compressed_device = true;
            } else {
                s->start = d->entry.start_block * PACKFILE_BLOCK + h->position;
                s->limit = d->entry.size - h->position;
            }
            return true;
        }
        case CFILE_DEVICE_MEMORY: {
            auto* m = static_cast<cfile_memory_device*>(h->device);
            if (m->compressed) {
                if (h->position != 0) {
                    return false;
                }
                s->memory = m->data;
                s->limit = m->compressed_size;
                s->compressed_device = true;
            } else {
                s->memory = m->data + h->position;
                s->limit = m->size - h->position;
            }
            return true;
        }
        default:
            return false;
    }
}

// Positioned read of stream bytes from the device's file.
bool read_stream(const stream_source& s, void* buffer, uint64_t count, uint64_t position)
{
    const uint64_t got = s.entry ? packfile_entry_read(s.entry, buffer, count, position, false)
                                 : os_file_read(buffer, count, s.file, position, false);
    return got == count;
}

// Decompresses the stream into the destinations. Every block must fit the
// room left in its destination and decode to exactly its header's size.
// Returns the bytes decompressed; *consumed gets the stream bytes used.
uint64_t scatter(cfile_handle* h, const stream_source& s, void* const* destinations, const uint64_t* sizes,
                 uint32_t count, uint64_t* consumed, bool* failed)
{
    lz4_stream decoder;
    uint64_t in = 0;
    uint64_t total = 0;
    *failed = false;
    uint32_t di = 0;
    uint64_t offset = 0;
    // A refused stream says where it went wrong; the read then fails.
    auto refuse = [&](const char* reason) {
        content_refuse(h->name, "compressed stream, block at %llu: %s", static_cast<unsigned long long>(in), reason);
        *failed = true;
    };
    while (di < count) {
        if (offset >= sizes[di]) {
            ++di;
            offset = 0;
            continue;
        }
        if (aborted(h)) {
            break;
        }
        if (s.limit - in < COMPRESS_HEADER_SIZE) {
            refuse("ends before the data asked for");
            break;
        }
        const uint8_t* block = nullptr;
        uint8_t header_bytes[COMPRESS_HEADER_SIZE];
        if (s.memory) {
            block = s.memory + in;
            std::memcpy(header_bytes, block, sizeof(header_bytes));
        } else if (!read_stream(s, header_bytes, COMPRESS_HEADER_SIZE, s.start + in)) {
            refuse("block header could not be read");
            break;
        }
        const compress_block_header hd = compress_read_header(header_bytes);
        const uint64_t block_bytes = COMPRESS_HEADER_SIZE + hd.compressed_size;
        if (hd.decompressed_size == 0 || hd.decompressed_size > COMPRESS_CHUNK_MAX) {
            refuse("decompressed size out of range");
            break;
        }
        if (hd.decompressed_size > sizes[di] - offset) {
            refuse("block decompresses past the room asked for");
            break;
        }
        if (block_bytes > s.limit - in || block_bytes > TRANSFER_SIZE) {
            refuse("compressed size runs past the end of the stream");
            break;
        }
        if (!destinations[di]) {
            // A skipped destination: the block is passed over unread.
            in += block_bytes;
            offset += hd.decompressed_size;
            total += hd.decompressed_size;
            continue;
        }
        if (!s.memory) {
            std::memcpy(g_transfer, header_bytes, COMPRESS_HEADER_SIZE);
            if (hd.compressed_size > 0 && !read_stream(s, g_transfer + COMPRESS_HEADER_SIZE, hd.compressed_size,
                                                       s.start + in + COMPRESS_HEADER_SIZE)) {
                refuse("block could not be read");
                break;
            }
            block = g_transfer;
        }
        uint64_t written = 0;
        uint64_t used = 0;
        const int32_t r = decoder.decompress(static_cast<uint8_t*>(destinations[di]) + offset, sizes[di] - offset,
                                             &written, block, block_bytes, &used);
        if (r != COMPRESS_OK || written != hd.decompressed_size) {
            refuse("block does not decompress to its stated size");
            break;
        }
        in += block_bytes;
        offset += written;
        total += written;
    }
    *consumed = in;
    return total;
}

uint64_t read_scatter_locked(void* const* destinations, cfile_handle* h, const uint64_t* sizes, uint32_t count,
                             bool* ok)
{
    *ok = false;
    stream_source s;
    if (!stream_of(h, &s)) {
        return 0;
    }
    // Only a read from a device goes through the one transfer buffer.
    const bool transfer = !s.memory;
    if (transfer) {
        g_compress_lock.enter();
        if (!g_transfer) {
            g_transfer = static_cast<uint8_t*>(heap_alloc_locked(TRANSFER_SIZE, 4096));
            if (!g_transfer) {
                g_compress_lock.leave();
                return 0;
            }
        }
    }
    uint64_t consumed = 0;
    bool failed = false;
    const uint64_t total = scatter(h, s, destinations, sizes, count, &consumed, &failed);
    h->position += s.compressed_device ? total : consumed;
    *ok = !failed;
    if (transfer) {
        g_compress_lock.leave();
    }
    return total;
}

// Reads a whole compressed entry (or compressed memory record) and copies the
// requested range out, so that a read shorter than the entry never writes
// past the caller's buffer.
uint64_t read_compressed_range(void* buffer, uint64_t count, cfile_handle* h)
{
    const uint64_t position = h->position;
    if (position == 0 && count == h->length) {
        void* dst[1] = {buffer};
        const uint64_t sizes[1] = {count};
        bool ok = false;
        const uint64_t got = read_scatter_locked(dst, h, sizes, 1, &ok);
        h->position = position;  // the caller advances
        return ok ? got : 0;
    }
    auto* whole = static_cast<uint8_t*>(heap_alloc_locked(h->length ? h->length : 1, 16));
    if (!whole) {
        return 0;
    }
    h->position = 0;
    void* dst[1] = {whole};
    const uint64_t sizes[1] = {h->length};
    bool ok = false;
    const uint64_t got = read_scatter_locked(dst, h, sizes, 1, &ok);
    h->position = position;
    uint64_t copied = 0;
    if (ok && got == h->length) {
        std::memcpy(buffer, whole + position, count);
        copied = count;
    }
    heap_free_locked(whole);
    return copied;
}

void close_device(cfile_handle* h)
{
    switch (h->device_kind) {
        case CFILE_DEVICE_OS:
            os_file_close(static_cast<cfile_os_file*>(h->device), h->path_id);
            break;
        case CFILE_DEVICE_PACKFILE:
            packfile_entry_close(static_cast<cfile_packfile_device*>(h->device), h->path_id);
            break;
        case CFILE_DEVICE_MEMORY: {
            auto* m = static_cast<cfile_memory_device*>(h->device);
            if (!m) {
                break;
            }
            if (h->mode == 2 && !(h->flags.load() & CFILE_FLAG_CALLER)) {
                heap_free_locked(m->data);
            }
            g_pools->memory.release(m->index);
            break;
        }
        default:
            break;
    }
    h->device = nullptr;
}

template <class T>
T swap_bytes(T v)
{
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    for (size_t i = 0; i < sizeof(T) / 2; ++i) {
        const uint8_t t = b[i];
        b[i] = b[sizeof(T) - 1 - i];
        b[sizeof(T) - 1 - i] = t;
    }
    std::memcpy(&v, b, sizeof(T));
    return v;
}

template <class T>
T read_typed(cfile_handle* h)
{
    T v{};
    if (cfile_read(&v, sizeof(T), h) != sizeof(T)) {
        return T{};
    }
    if (sizeof(T) > 1 && (h->flags.load(std::memory_order_relaxed) & CFILE_FLAG_SWAP)) {
        v = swap_bytes(v);
    }
    return v;
}

template <class T>
bool write_typed(T v, cfile_handle* h)
{
    if (!h) {
        return false;
    }
    if (sizeof(T) > 1 && (h->flags.load(std::memory_order_relaxed) & CFILE_FLAG_SWAP)) {
        v = swap_bytes(v);
    }
    cfile_write(&v, sizeof(T), h);
    return h->error.load() == CFILE_ERROR_NONE;
}

}  // namespace

// ---- set-up and search table ----

bool cfile_init(const char* vdir_root, const packfile_settings* settings, void*, bool)
{
    (void)vdir_root;  // the virtual directory stays empty on this platform
    {
        os_critical_section_scope guard(g_init_lock);
        if (g_pools) {
            return true;
        }
        void* block = heap_alloc_locked(sizeof(cfile_pools), alignof(cfile_pools));
        if (!block) {
            return false;
        }
        g_pools = new (block) cfile_pools();
        g_pools->handles.init(g_pools->handle_records, g_pools->handle_nodes, CFILE_MAX_OPEN);
        g_pools->memory.init(g_pools->memory_records, g_pools->memory_nodes, CFILE_MAX_OPEN);
    }
    if (!os_file_system_init()) {
        cfile_shutdown();
        return false;
    }
    if (settings && !packfile_system_init(settings)) {
        cfile_shutdown();
        return false;
    }
    return true;
}

void cfile_shutdown()
{
    packfile_shutdown();
    os_critical_section_scope guard(g_init_lock);
    os_file_system_shutdown();
    if (g_pools) {
        g_pools->~cfile_pools();
        heap_free_locked(g_pools);
        g_pools = nullptr;
    }
    os_critical_section_scope compress_guard(g_compress_lock);
    heap_free_locked(g_transfer);
    g_transfer = nullptr;
}

bool cfile_add_search_path(int32_t kind, int32_t path_id, bool first)
{
    os_critical_section_scope guard(g_search_lock);
    for (uint32_t i = 0; i < g_search_count; ++i) {
        if (g_search[i].kind == kind && g_search[i].path_id == path_id) {
            if (first) {
                const search_row row = g_search[i];
                std::memmove(&g_search[1], &g_search[0], i * sizeof(search_row));
                g_search[0] = row;
                g_search[0].enabled = true;
            }
            return true;
        }
    }
    if (g_search_count >= CFILE_SEARCH_MAX) {
        return false;
    }
    const search_row row = {kind, path_id, true};
    if (first) {
        std::memmove(&g_search[1], &g_search[0], g_search_count * sizeof(search_row));
        g_search[0] = row;
    } else {
        g_search[g_search_count] = row;
    }
    ++g_search_count;
    return true;
}

void cfile_clear_search_paths()
{
    os_critical_section_scope guard(g_search_lock);
    g_search_count = 0;
}

bool cfile_enable_search_path(int32_t kind, int32_t path_id, bool enabled)
{
    os_critical_section_scope guard(g_search_lock);
    for (uint32_t i = 0; i < g_search_count; ++i) {
        if (g_search[i].kind == kind && g_search[i].path_id == path_id) {
            g_search[i].enabled = enabled;
            return true;
        }
    }
    return false;
}

cfile_search_path_scope::cfile_search_path_scope(int32_t kind, int32_t path_id)
    : m_kind(kind), m_path_id(path_id), m_was_enabled(true)
{
    os_critical_section_scope guard(g_search_lock);
    for (uint32_t i = 0; i < g_search_count; ++i) {
        if (g_search[i].kind == kind && g_search[i].path_id == path_id) {
            m_was_enabled = g_search[i].enabled;
            g_search[i].enabled = true;
        }
    }
}

cfile_search_path_scope::~cfile_search_path_scope()
{
    if (!m_was_enabled) {
        cfile_enable_search_path(m_kind, m_path_id, false);
    }
}

namespace {

// Copies the search table. Lookups walk the copy: they ask the disk, and
// holding the lock meanwhile would make every other thread's lookup wait
// for this one's system calls.
uint32_t copy_search_rows(search_row* rows)
{
    os_critical_section_scope guard(g_search_lock);
    std::memcpy(rows, g_search, g_search_count * sizeof(search_row));
    return g_search_count;
}

// What a lookup found: a cfile_find_record without its copy of the path,
// which opening a file does not need.
struct found_file {
    int32_t kind = CFILE_KIND_NONE;
    int32_t path_id = 0;
    uint64_t write_time = 0;
    uint64_t size = 0;
    packfile_entry entry = {};
};

// cfile_find, with the path's lookup key made already; with `archive`, an
// entry found in a packfile also fills in what opening it needs of its
// archive.
bool find_path(found_file* found, const char* path, const packfile_lookup_key& key, int32_t path_id,
               packfile_archive_ref* archive)
{
    search_row rows[CFILE_SEARCH_MAX];
    const uint32_t count = copy_search_rows(rows);
    for (uint32_t i = 0; i < count; ++i) {
        const search_row& row = rows[i];
        if (!row.enabled || (path_id != CFILE_PATH_ANY && row.path_id != path_id)) {
            continue;
        }
        switch (row.kind) {
            case CFILE_KIND_DISK: {
                cfile_find_record disk;
                if (row.path_id == CFILE_PATH_DISK && os_file_attributes(&disk, path, CFILE_PATH_DISK)) {
                    found->kind = CFILE_KIND_DISK;
                    found->path_id = CFILE_PATH_DISK;
                    found->write_time = disk.write_time;
                    found->size = disk.size;
                    return true;
                }
                break;
            }
            case CFILE_KIND_PACKFILE:
                if (packfile_find_file_copy(key, cfile_search_mask(row.path_id), &found->entry, archive)) {
                    found->kind = CFILE_KIND_PACKFILE;
                    found->path_id = row.path_id;
                    found->size = found->entry.size;
                    return true;
                }
                break;
            case CFILE_KIND_VDIR:
                break;
            default:
                return false;
        }
    }
    return false;
}

}  // namespace

bool cfile_find(cfile_find_record* record, const char* path, bool, int32_t path_id)
{
    if (!record || !path || !*path) {
        return false;
    }
    found_file found;
    if (!find_path(&found, path, packfile_prepare_lookup(path), path_id, nullptr)) {
        record->kind = CFILE_KIND_NONE;
        return false;
    }
    record->kind = found.kind;
    record->path_id = found.path_id;
    safe_strncpy(record->path, path, sizeof(record->path));
    record->write_time = found.write_time;
    record->size = found.size;
    record->entry = found.entry;
    return true;
}

int32_t cfile_find_path_id(const char* path)
{
    if (!path || !*path) {
        return CFILE_PATH_DISK;
    }
    search_row rows[CFILE_SEARCH_MAX];
    const uint32_t count = copy_search_rows(rows);
    bool disk_row_passed = false;
    for (uint32_t i = 0; i < count; ++i) {
        const search_row& row = rows[i];
        if (!row.enabled) {
            continue;
        }
        if (row.kind == CFILE_KIND_DISK) {
            disk_row_passed |= row.path_id == CFILE_PATH_DISK;
        } else if (row.kind == CFILE_KIND_PACKFILE) {
            if (!packfile_find_file(path, cfile_search_mask(row.path_id))) {
                continue;
            }
            // Only now can the disk row before this one change the answer.
            cfile_find_record on_disk;
            if (row.path_id != CFILE_PATH_DISK && disk_row_passed &&
                os_file_attributes(&on_disk, path, CFILE_PATH_DISK)) {
                return CFILE_PATH_DISK;
            }
            return row.path_id;
        } else if (row.kind != CFILE_KIND_VDIR) {
            break;
        }
    }
    return CFILE_PATH_DISK;
}

bool cfile_exists(const char* path)
{
    cfile_find_record r;
    return cfile_find(&r, path);
}

bool cfile_find_size(uint64_t* size, const char* path)
{
    cfile_find_record r;
    if (!size || !cfile_find(&r, path)) {
        return false;
    }
    *size = r.size;
    return true;
}

uint64_t cfile_query_size(const char* path, bool)
{
    cfile_find_record r;
    if (!cfile_find(&r, path)) {
        return 0;
    }
    if (r.kind == CFILE_KIND_DISK) {
        sys_file_info info;
        if (sys_file_stat(r.path, &info)) {
            return info.size;
        }
    }
    return r.size;
}

namespace {

bool find_next(cfile_find_iterator* it, char* dest, size_t length, const char* pattern, string_hash_table* names,
               bool by_extension)
{
    if (!it || !dest || length == 0 || !pattern) {
        return false;
    }
    os_critical_section_scope guard(g_search_lock);
    while (it->search_index < g_search_count) {
        const search_row& row = g_search[it->search_index];
        if (row.enabled && row.kind == CFILE_KIND_PACKFILE) {
            const uint32_t mask = by_extension ? 0 : cfile_search_mask(row.path_id);
            while (const char* name = packfile_next_name(&it->position, pattern, by_extension, mask)) {
                if (names) {
                    if (string_hash_table_find_value(names, name) >= 0) {
                        continue;
                    }
                    string_hash_table_add(names, name, it->tag);
                }
                safe_strncpy(dest, name, length);
                return true;
            }
        }
        ++it->search_index;
        it->position = 0;
    }
    return false;
}

}  // namespace

bool cfile_find_next(cfile_find_iterator* it, char* dest, size_t length, const char* pattern, string_hash_table* names)
{
    return find_next(it, dest, length, pattern, names, false);
}

bool cfile_find_next_extension(cfile_find_iterator* it, char* dest, size_t length, const char* extension,
                               string_hash_table* names)
{
    return find_next(it, dest, length, extension, names, true);
}

void cfile_set_content_root(const char* root)
{
    sys_file_set_root(root);
}

// ---- opening and closing ----

cfile_handle* cfile_open(const char* path, const char* mode, int32_t platform, uint8_t flags, int32_t path_id)
{
    if (!path || !*path || !mode_valid(mode)) {
        return nullptr;
    }
    const bool reading = mode[0] == 'r';
    // The registry slot of the lookup loads while the handle is taken and
    // the search table copied.
    const packfile_lookup_key key = reading ? packfile_prepare_lookup(path) : packfile_lookup_key{};
    if (!reading) {
        // Reads fail in the search itself when the table is empty.
        os_critical_section_scope guard(g_search_lock);
        if (g_search_count == 0) {
            return nullptr;
        }
    }
    cfile_handle* h = take_handle();
    if (!h) {
        return nullptr;
    }
    found_file found;
    packfile_archive_ref archive;
    if (reading) {
        if (!find_path(&found, path, key, path_id, &archive)) {
            give_handle(h);
            return nullptr;
        }
    } else {
        // A path that does not fit a found path would be cut and name
        // another file.
        if (std::strlen(path) >= sizeof(cfile_find_record::path)) {
            give_handle(h);
            return nullptr;
        }
        found.kind = CFILE_KIND_DISK;
        found.path_id = path_id == CFILE_PATH_ANY ? CFILE_PATH_DISK : path_id;
        if (mode[0] == 'a') {
            sys_file_info info;
            if (sys_file_stat(path, &info) && !info.is_directory) {
                found.size = info.size;
            }
        }
    }
    if (found.kind == CFILE_KIND_PACKFILE) {
        if (found.path_id == CFILE_PATH_MEMORY) {
            const packfile_record* owner = found.entry.owner;
            cfile_memory_device* m = owner && owner->data ? take_memory() : nullptr;
            if (!m) {
                give_handle(h);
                return nullptr;
            }
            const uint64_t offset = packfile_entry_offset(&found.entry);
            const bool compressed = (owner->flags & PACKFILE_COMPRESSED) && !owner->data_decompressed;
            const uint64_t stored = compressed ? found.entry.compressed_size : found.entry.size;
            // The entry must lie inside the data held in memory.
            if (offset > owner->data_held || stored > owner->data_held - offset) {
                g_pools->memory.release(m->index);
                give_handle(h);
                return nullptr;
            }
            m->data = owner->data + offset;
            m->size = found.entry.size;
            m->compressed = compressed ? 1 : 0;
            m->compressed_size = found.entry.compressed_size;
            h->device = m;
            h->device_kind = CFILE_DEVICE_MEMORY;
        } else {
            cfile_packfile_device* d = packfile_entry_open(found.entry, archive);
            if (!d) {
                give_handle(h);
                return nullptr;
            }
            h->device = d;
            h->device_kind = CFILE_DEVICE_PACKFILE;
        }
    } else {
        cfile_os_file* f = os_file_open(path, mode, found.path_id, flags);
        if (!f) {
            give_handle(h);
            return nullptr;
        }
        h->device = f;
        h->device_kind = CFILE_DEVICE_OS;
    }
    h->source_kind = found.kind;
    h->path_id = found.path_id;
    h->mode = reading ? 1 : 2;
    h->length = found.size;
    h->position = mode[0] == 'a' ? found.size : 0;
    set_name(h, path);
    h->flags.store(flags | (platform_swaps(platform) ? CFILE_FLAG_SWAP : 0u), std::memory_order_relaxed);
    return h;
}

cfile_handle* cfile_open_memory(void* buffer, uint64_t size, const char* mode, int32_t platform, const char* name)
{
    if (!mode || !g_pools) {
        return nullptr;
    }
    cfile_handle* h = take_handle();
    if (!h) {
        return nullptr;
    }
    cfile_memory_device* m = take_memory();
    if (!m) {
        give_handle(h);
        return nullptr;
    }
    m->data = static_cast<uint8_t*>(buffer);
    m->size = size;
    h->device = m;
    h->device_kind = CFILE_DEVICE_MEMORY;
    h->source_kind = -1;
    h->path_id = CFILE_PATH_MEMORY;
    if (buffer && std::strchr(mode, 'r')) {
        h->mode = 1;
        h->length = size;
    } else {
        h->mode = 2;
        h->length = 0;
        h->capacity = buffer ? size : 0;
    }
    const char* n = name ? name : "mem mapped file";
    safe_strncpy(h->name, n, sizeof(h->name));
    safe_strncpy(h->path, n, sizeof(h->path));
    h->flags.store(CFILE_FLAG_CALLER | (platform_swaps(platform) ? CFILE_FLAG_SWAP : 0u));
    return h;
}

cfile_handle* cfile_load_to_memory(const char* path, v_allocator* allocator, const char* mode, int32_t platform)
{
    if (!allocator || !mode || mode[0] != 'r') {
        return nullptr;
    }
    cfile_handle* f = cfile_open(path, mode, platform);
    if (!f) {
        return nullptr;
    }
    const uint64_t length = f->length;
    void* block = allocator->alloc(length ? length : 1, 16);
    if (!block) {
        cfile_close(f);
        return nullptr;
    }
    const uint64_t got = length ? cfile_read(block, length, f, true) : 0;
    cfile_close(f);
    if (got != length) {
        allocator->free(block);
        return nullptr;
    }
    return cfile_open_memory(block, length, mode, platform, nullptr);
}

bool cfile_close(cfile_handle* handle)
{
    if (!handle || !g_pools) {
        return false;
    }
    os_critical_section_scope guard(g_close_lock);
    close_device(handle);
    handle->name[0] = '\0';
    handle->path[0] = '\0';
    handle->error.store(CFILE_ERROR_NONE, std::memory_order_relaxed);
    handle->flags.store(0, std::memory_order_relaxed);
    give_handle(handle);
    return true;
}

// ---- reading ----

uint64_t cfile_read(void* buffer, uint64_t count, cfile_handle* h, bool chunked)
{
    if (!buffer || !h || count == 0 || h->mode != 1 || h->error.load() != CFILE_ERROR_NONE || aborted(h)) {
        return 0;
    }
    if (h->position >= h->length) {
        h->error.store(CFILE_ERROR_EOF);
        return 0;
    }
    bool short_read = false;
    if (count > h->length - h->position) {
        count = h->length - h->position;
        short_read = true;
    }
    uint64_t got = 0;
    switch (h->device_kind) {
        case CFILE_DEVICE_OS:
            got = os_file_read_at(buffer, count, static_cast<cfile_os_file*>(h->device), h->path_id, h->position,
                                  chunked);
            break;
        case CFILE_DEVICE_PACKFILE: {
            auto* d = static_cast<cfile_packfile_device*>(h->device);
            const uint32_t flags = d->archive.flags;
            if ((flags & PACKFILE_CONDENSED) || h->path_id != CFILE_PATH_DISK) {
                return 0;
            }
            if (flags & PACKFILE_COMPRESSED) {
                got = read_compressed_range(buffer, count, h);
                break;
            }
            got = packfile_entry_read(d, buffer, count, d->entry.start_block * PACKFILE_BLOCK + h->position, chunked);
            break;
        }
        case CFILE_DEVICE_MEMORY: {
            auto* m = static_cast<cfile_memory_device*>(h->device);
            if (m->compressed) {
                got = read_compressed_range(buffer, count, h);
            } else {
                std::memcpy(buffer, m->data + h->position, count);
                got = count;
            }
            break;
        }
        default:
            return 0;
    }
    h->position += got;
    if (aborted(h)) {
        h->flags.fetch_and(~CFILE_FLAG_ABORT);
        h->error.store(CFILE_ERROR_ABORT);
    } else if (short_read || got != count) {
        h->error.store(CFILE_ERROR_EOF);
    }
    return got;
}

uint64_t cfile_read_scatter(void* const* destinations, cfile_handle* h, const uint64_t* sizes, uint32_t count)
{
    if (!destinations || !sizes || !h || h->mode != 1 || h->error.load() != CFILE_ERROR_NONE || aborted(h)) {
        return 0;
    }
    uint64_t want = 0;
    for (uint32_t i = 0; i < count; ++i) {
        want += sizes[i];
    }
    bool ok = false;
    const uint64_t got = read_scatter_locked(destinations, h, sizes, count, &ok);
    if (aborted(h)) {
        h->flags.fetch_and(~CFILE_FLAG_ABORT);
        h->error.store(CFILE_ERROR_ABORT);
    } else if (!ok || got != want) {
        h->error.store(CFILE_ERROR_EOF);
    }
    return got;
}

uint64_t cfile_read_compressed(void* destination, uint64_t, cfile_handle* handle, uint64_t size)
{
    void* dst[1] = {destination};
    const uint64_t sizes[1] = {size};
    return cfile_read_scatter(dst, handle, sizes, 1);
}

bool cfile_read_bool(cfile_handle* handle)
{
    return read_typed<uint8_t>(handle) != 0;
}
uint8_t cfile_read_u8(cfile_handle* handle)
{
    return read_typed<uint8_t>(handle);
}
uint16_t cfile_read_u16(cfile_handle* handle)
{
    return read_typed<uint16_t>(handle);
}
uint32_t cfile_read_u32(cfile_handle* handle)
{
    return read_typed<uint32_t>(handle);
}
uint64_t cfile_read_u64(cfile_handle* handle)
{
    return read_typed<uint64_t>(handle);
}
float cfile_read_float(cfile_handle* handle)
{
    return read_typed<float>(handle);
}

void cfile_read_vector(float* xyz, cfile_handle* handle)
{
    for (int i = 0; i < 3; ++i) {
        const float v = read_typed<float>(handle);
        if (xyz) {
            xyz[i] = v;
        }
    }
}

bool cfile_gets(char* buffer, size_t length, cfile_handle* handle)
{
    if (!buffer || length == 0) {
        return false;
    }
    buffer[0] = '\0';
    if (!handle || handle->error.load() != CFILE_ERROR_NONE) {
        return false;
    }
    size_t n = 0;
    while (n + 1 < length && handle->position < handle->length) {
        char c;
        if (cfile_read(&c, 1, handle) != 1) {
            break;
        }
        if (c == '\n') {
            break;
        }
        buffer[n++] = c;
    }
    buffer[n] = '\0';
    return handle->error.load() == CFILE_ERROR_NONE;
}

bool cfile_read_pstring(char* buffer, size_t length, cfile_handle* handle)
{
    if (!buffer || length == 0) {
        return false;
    }
    buffer[0] = '\0';
    if (!handle) {
        return false;
    }
    uint16_t n = 0;
    if (cfile_read(&n, 2, handle) != 2) {
        return false;
    }
    const uint64_t keep = n < length - 1 ? n : length - 1;
    if (keep && cfile_read(buffer, keep, handle) != keep) {
        buffer[0] = '\0';
        return false;
    }
    buffer[keep] = '\0';
    if (n > keep && !cfile_seek(handle, static_cast<int64_t>(n - keep), 1)) {
        return false;
    }
    return true;
}

// ---- writing ----

uint64_t cfile_write(const void* buffer, uint64_t count, cfile_handle* h)
{
    if (!buffer || count == 0 || !h || h->error.load() != CFILE_ERROR_NONE) {
        return 0;
    }
    if (h->mode != 2) {
        h->error.store(CFILE_ERROR_WRITE);
        return 0;
    }
    uint64_t put = 0;
    if (h->device_kind == CFILE_DEVICE_MEMORY) {
        auto* m = static_cast<cfile_memory_device*>(h->device);
        if (m->compressed || !m->data || h->position > h->capacity || count > h->capacity - h->position) {
            h->error.store(CFILE_ERROR_WRITE);
            return 0;
        }
        std::memcpy(m->data + h->position, buffer, count);
        put = count;
    } else if (h->device_kind == CFILE_DEVICE_OS) {
        put = os_file_write_at(buffer, count, static_cast<cfile_os_file*>(h->device), h->position);
    } else {
        h->error.store(CFILE_ERROR_WRITE);
        return 0;
    }
    if (put != count) {
        h->error.store(CFILE_ERROR_WRITE);
    }
    h->position += put;
    if (h->position > h->length) {
        h->length = h->position;
    }
    return put;
}

bool cfile_write_u8(uint8_t value, cfile_handle* handle)
{
    return write_typed(value, handle);
}
bool cfile_write_u16(uint16_t value, cfile_handle* handle)
{
    return write_typed(value, handle);
}
bool cfile_write_u32(uint32_t value, cfile_handle* handle)
{
    return write_typed(value, handle);
}
bool cfile_write_float(float value, cfile_handle* handle)
{
    return write_typed(value, handle);
}

bool cfile_write_vector(const float* xyz, cfile_handle* handle)
{
    return xyz && write_typed(xyz[0], handle) && write_typed(xyz[1], handle) && write_typed(xyz[2], handle);
}

bool cfile_write_pstring(const char* text, cfile_handle* handle)
{
    if (!text || !handle) {
        return false;
    }
    const size_t n = std::strlen(text);
    if (n > 0xFFFF) {
        return false;
    }
    // The length is written as stored on this machine, never swapped.
    const uint16_t len = static_cast<uint16_t>(n);
    cfile_write(&len, 2, handle);
    if (n) {
        cfile_write(text, n, handle);
    }
    return handle->error.load() == CFILE_ERROR_NONE;
}

bool cfile_write_string(const char* text, cfile_handle* handle)
{
    if (!text || !handle) {
        return false;
    }
    cfile_write(text, std::strlen(text) + 1, handle);
    return handle->error.load() == CFILE_ERROR_NONE;
}

// ---- position and state ----

bool cfile_seek(cfile_handle* h, int64_t offset, int32_t origin)
{
    if (!h) {
        return false;
    }
    int64_t base;
    switch (origin) {
        case 0:
            base = 0;
            break;
        case 1:
            base = static_cast<int64_t>(h->position);
            break;
        case 2:
            base = static_cast<int64_t>(h->length);
            break;
        default:
            return false;
    }
    const int64_t target = base + offset;
    if (target < 0 || (h->mode == 1 && static_cast<uint64_t>(target) > h->length)) {
        return false;
    }
    if (static_cast<uint64_t>(target) == h->position) {
        return true;
    }
    switch (h->device_kind) {
        case CFILE_DEVICE_OS:
            if (!os_file_seek(static_cast<cfile_os_file*>(h->device), target, 0)) {
                return false;
            }
            break;
        case CFILE_DEVICE_PACKFILE:
            if (!packfile_entry_seek(static_cast<const cfile_packfile_device*>(h->device), h->path_id)) {
                return false;
            }
            break;
        case CFILE_DEVICE_MEMORY: {
            // A compressed memory record is read whole from its start.
            const auto* m = static_cast<const cfile_memory_device*>(h->device);
            if (m->compressed) {
                return false;
            }
            break;
        }
        default:
            return false;
    }
    h->position = static_cast<uint64_t>(target);
    return true;
}

uint64_t cfile_tell(const cfile_handle* h)
{
    return h ? h->position : 0;
}
uint64_t cfile_length(const cfile_handle* h)
{
    return h ? h->length : 0;
}
bool cfile_eof(const cfile_handle* h)
{
    return !h || h->position >= h->length;
}
int32_t cfile_error(const cfile_handle* h)
{
    return h ? h->error.load() : CFILE_ERROR_ABORT;
}

bool cfile_align(uint64_t alignment, cfile_handle* h)
{
    if (!h || alignment == 0) {
        return false;
    }
    const uint64_t gap = padding_to(h->position, alignment);
    if (gap == 0) {
        return true;
    }
    return cfile_seek(h, static_cast<int64_t>(gap), 1);
}

uint64_t cfile_write_align(uint64_t alignment, cfile_handle* h)
{
    if (!h || alignment == 0) {
        return 0;
    }
    uint64_t need = padding_to(h->position, alignment);
    if (need == 0) {
        return 0;
    }
    static const uint8_t zeros[256] = {};
    uint64_t written = 0;
    while (need > 0) {
        const uint64_t n = need < sizeof(zeros) ? need : sizeof(zeros);
        const uint64_t put = cfile_write(zeros, n, h);
        written += put;
        if (put != n) {
            break;
        }
        need -= n;
    }
    return written;
}

namespace {
// The flag word whose abort bit the device's reads check between pieces.
std::atomic<uint32_t>* device_flags(cfile_handle* h)
{
    if (!h->device) {
        return nullptr;
    }
    if (h->device_kind == CFILE_DEVICE_OS) {
        return &static_cast<cfile_os_file*>(h->device)->flags;
    }
    if (h->device_kind == CFILE_DEVICE_PACKFILE) {
        return &static_cast<cfile_packfile_device*>(h->device)->flags;
    }
    return nullptr;
}
}  // namespace

void cfile_abort(cfile_handle* h)
{
    if (!h) {
        return;
    }
    h->flags.fetch_or(CFILE_FLAG_ABORT);
    if (std::atomic<uint32_t>* f = device_flags(h)) {
        f->fetch_or(OS_FILE_ABORT);
    }
}

void cfile_clear_abort(cfile_handle* h)
{
    if (!h) {
        return;
    }
    h->flags.fetch_and(~CFILE_FLAG_ABORT);
    if (std::atomic<uint32_t>* f = device_flags(h)) {
        f->fetch_and(~OS_FILE_ABORT);
    }
    h->error.store(CFILE_ERROR_NONE);
}

void* cfile_memory_pointer(cfile_handle* h)
{
    if (!h || h->device_kind != CFILE_DEVICE_MEMORY || !h->device) {
        return nullptr;
    }
    auto* m = static_cast<cfile_memory_device*>(h->device);
    return m->data ? m->data + h->position : nullptr;
}

const char* cfile_found_path(const cfile_handle* h)
{
    return h ? h->path : nullptr;
}

uint64_t cfile_file_offset(const cfile_handle* h)
{
    if (!h || h->device_kind != CFILE_DEVICE_PACKFILE || !h->device) {
        return 0;
    }
    const auto* d = static_cast<const cfile_packfile_device*>(h->device);
    const uint64_t base = d->entry.owner ? d->entry.owner->base_offset : 0;
    return base + d->entry.start_block * PACKFILE_BLOCK;
}

uint32_t cfile_get_access_flag()
{
    return g_access_flag.load();
}
void cfile_set_access_flag(uint32_t value)
{
    g_access_flag.store(value);
}

bool cfile_make_directory(const char* path)
{
    return path && *path && sys_file_make_directory(path);
}
