// The operating-system file device under the file layer: pooled file
// records (at most 32 open at once) with positioned reads that can be
// aborted between pieces, and the packfile-entry device over them.
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/jolib/cfile/cfile.h"

constexpr uint32_t OS_FILE_MAX = 32;
constexpr uint32_t OS_FILE_ABORT = 0x100;  // flag-word bit: abort requested

struct cfile_os_file {
    int32_t fd;
    std::atomic<uint32_t> flags;
    uint16_t index;
};

struct cfile_packfile_device {
    cfile_os_file* file;
    packfile_entry entry;
    uint16_t index;
};

struct cfile_memory_device {
    uint8_t* data;
    uint64_t size;
    uint8_t compressed;
    uint64_t compressed_size;
    uint16_t index;
};

bool os_file_system_init();
void os_file_system_shutdown();

// Mode's first character: 'r', 'w' or 'a'. Null on failure (any path id
// but 0, no free record, the open refused).
cfile_os_file* os_file_open(const char* path, const char* mode, int32_t path_id, uint32_t flags);
// Positioned read of `count` bytes; count when all was read, 0 when a piece
// came back short, failed or the abort bit was seen.
uint64_t os_file_read_at(void* buffer, uint64_t count, cfile_os_file* file, int32_t path_id, uint64_t position,
                         bool chunked);
uint64_t os_file_read(void* buffer, uint64_t count, cfile_os_file* file, uint64_t position, bool chunked);
uint64_t os_file_write_at(const void* buffer, uint64_t count, cfile_os_file* file, uint64_t position);
bool os_file_seek(cfile_os_file* file, int64_t offset, int32_t origin);
void os_file_close(cfile_os_file* file, int32_t path_id);
bool os_file_attributes(cfile_find_record* record, const char* path, int32_t path_id);

cfile_packfile_device* packfile_entry_open(const cfile_find_record* record, const char* mode, uint32_t flags);
bool packfile_entry_seek(cfile_packfile_device* device, uint64_t offset, int32_t path_id);
void packfile_entry_close(cfile_packfile_device* device, int32_t path_id);
