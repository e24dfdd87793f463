// Operating-system file records and packfile-entry slots.
#include "lib/jolib/cfile/os_file.h"

#include <cstring>
#include <new>

#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/util/containers/index_pool.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/strings/string_util.h"
#include "platform/file/file.h"
#include "platform/os/os.h"

namespace {

struct os_file_pools {
    locked_index_pool files;
    index_pool_node file_nodes[OS_FILE_MAX];
    cfile_os_file file_records[OS_FILE_MAX];
    locked_index_pool entries;
    index_pool_node entry_nodes[OS_FILE_MAX];
    cfile_packfile_device entry_records[OS_FILE_MAX];
};

os_critical_section g_os_file_init_lock;
os_file_pools* g_os_file_pools = nullptr;

}  // namespace

bool os_file_system_init()
{
    os_critical_section_scope guard(g_os_file_init_lock);
    if (g_os_file_pools) {
        return true;
    }
    void* block = heap_alloc_locked(sizeof(os_file_pools), alignof(os_file_pools));
    if (!block) {
        return false;
    }
    g_os_file_pools = new (block) os_file_pools();
    g_os_file_pools->files.init(g_os_file_pools->file_records, g_os_file_pools->file_nodes, OS_FILE_MAX);
    g_os_file_pools->entries.init(g_os_file_pools->entry_records, g_os_file_pools->entry_nodes, OS_FILE_MAX);
    return true;
}

void os_file_system_shutdown()
{
    os_critical_section_scope guard(g_os_file_init_lock);
    if (!g_os_file_pools) {
        return;
    }
    for (cfile_os_file& f : g_os_file_pools->file_records) {
        if (f.fd >= 0 && f.flags.load() != 0) {
            sys_file_close(f.fd);
        }
    }
    g_os_file_pools->~os_file_pools();
    heap_free_locked(g_os_file_pools);
    g_os_file_pools = nullptr;
}

cfile_os_file* os_file_open(const char* path, const char* mode, int32_t path_id, uint32_t)
{
    if (path_id != CFILE_PATH_DISK || !g_os_file_pools || !path || !mode) {
        return nullptr;
    }
    sys_file_mode m;
    switch (mode[0]) {
        case 'r':
            m = SYS_FILE_READ;
            break;
        case 'w':
            m = SYS_FILE_WRITE;
            break;
        case 'a':
            m = SYS_FILE_APPEND;
            break;
        default:
            return nullptr;
    }
    const uint16_t index = g_os_file_pools->files.take();
    if (index == INDEX_POOL_NONE) {
        return nullptr;
    }
    const int32_t fd = sys_file_open(path, m);
    if (fd < 0) {
        g_os_file_pools->files.release(index);
        return nullptr;
    }
    cfile_os_file* f = &g_os_file_pools->file_records[index];
    f->fd = fd;
    f->index = index;
    // Bit 0 marks a record in use; bit 8 is the abort request.
    f->flags.store(1);
    return f;
}

namespace {

// Positioned read in pieces (of CFILE_READ_CHUNK with `chunked`), checking
// the abort bit of `flags` before each piece.
uint64_t read_pieces(int32_t fd, const std::atomic<uint32_t>& flags, void* buffer, uint64_t count, uint64_t position,
                     bool chunked)
{
    auto* dst = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < count) {
        if (flags.load(std::memory_order_relaxed) & OS_FILE_ABORT) {
            return 0;
        }
        uint64_t piece = count - done;
        if (chunked && piece > CFILE_READ_CHUNK) {
            piece = CFILE_READ_CHUNK;
        }
        const int64_t got = sys_file_read_at(fd, dst + done, piece, position + done);
        if (got < 0 || static_cast<uint64_t>(got) != piece) {
            return 0;
        }
        done += piece;
    }
    return count;
}

}  // namespace

uint64_t os_file_read(void* buffer, uint64_t count, cfile_os_file* file, uint64_t position, bool chunked)
{
    if (!file || !buffer) {
        return 0;
    }
    return read_pieces(file->fd, file->flags, buffer, count, position, chunked);
}

uint64_t os_file_read_at(void* buffer, uint64_t count, cfile_os_file* file, int32_t path_id, uint64_t position,
                         bool chunked)
{
    if (path_id != CFILE_PATH_DISK) {
        return 0;
    }
    return os_file_read(buffer, count, file, position, chunked);
}

uint64_t os_file_write_at(const void* buffer, uint64_t count, cfile_os_file* file, uint64_t position)
{
    if (!file || !buffer) {
        return 0;
    }
    const int64_t put = sys_file_write_at(file->fd, buffer, count, position);
    return put < 0 ? 0 : static_cast<uint64_t>(put);
}

bool os_file_seek(cfile_os_file* file, int64_t offset, int32_t origin)
{
    return file && sys_file_seek(file->fd, offset, origin) >= 0;
}

void os_file_close(cfile_os_file* file, int32_t)
{
    if (!file || !g_os_file_pools) {
        return;
    }
    sys_file_close(file->fd);
    file->fd = -1;
    file->flags.store(0);
    g_os_file_pools->files.release(file->index);
}

bool os_file_attributes(cfile_find_record* record, const char* path, int32_t path_id)
{
    if (path_id != CFILE_PATH_DISK || !record || !path) {
        return false;
    }
    sys_file_info info;
    if (!sys_file_stat(path, &info) || info.is_directory) {
        return false;
    }
    safe_strncpy(record->path, path, sizeof(record->path));
    record->write_time = info.write_time;
    record->size = info.size;
    return true;
}

bool packfile_archive_file_open(packfile_archive_file* file, const char* path)
{
    if (!file || !path) {
        return false;
    }
    file->fd = sys_file_open(path, SYS_FILE_READ);
    return file->fd >= 0;
}

void packfile_archive_file_close(packfile_archive_file* file)
{
    if (!file) {
        return;
    }
    // The new generation is published before the count of readers is
    // looked at, and a reader counts itself before it looks at the
    // generation (both sequentially consistent): either the reader sees the
    // new generation and leaves the descriptor alone, or this loop sees the
    // reader and waits for it to finish.
    file->generation.fetch_add(1);
    while (file->readers.load() != 0) {
        os_yield();
    }
    if (file->fd >= 0) {
        sys_file_close(file->fd);
        file->fd = -1;
    }
}

cfile_packfile_device* packfile_entry_open(const packfile_entry& entry, const packfile_archive_ref& archive)
{
    if (!g_os_file_pools || !archive.file) {
        return nullptr;
    }
    const uint16_t index = g_os_file_pools->entries.take();
    if (index == INDEX_POOL_NONE) {
        return nullptr;
    }
    cfile_packfile_device* d = &g_os_file_pools->entry_records[index];
    d->archive = archive;
    d->flags.store(0, std::memory_order_relaxed);
    d->entry = entry;
    d->index = index;
    return d;
}

uint64_t packfile_entry_read(cfile_packfile_device* device, void* buffer, uint64_t count, uint64_t position,
                             bool chunked)
{
    if (!device || !buffer) {
        return 0;
    }
    packfile_archive_file* const file = device->archive.file;
    const uint32_t generation = device->archive.generation;
    file->readers.fetch_add(1);
    uint64_t got = 0;
    if (file->generation.load() == generation) {
        got = read_pieces(file->fd, device->flags, buffer, count, position, chunked);
        // Closed meanwhile: the bytes are the archive's (the close waited
        // for this read), but the archive is gone, and so is the read.
        if (file->generation.load() != generation) {
            got = 0;
        }
    }
    file->readers.fetch_sub(1, std::memory_order_release);
    return got;
}

bool packfile_entry_seek(const cfile_packfile_device* device, int32_t path_id)
{
    return device && path_id == CFILE_PATH_DISK &&
           !(device->archive.flags & (PACKFILE_COMPRESSED | PACKFILE_CONDENSED));
}

void packfile_entry_close(cfile_packfile_device* device, int32_t)
{
    if (!device || !g_os_file_pools) {
        return;
    }
    device->archive = {};
    g_os_file_pools->entries.release(device->index);
}
