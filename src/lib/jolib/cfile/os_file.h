// The operating-system file device under the file layer: pooled file
// records (at most 32 open at once) with positioned reads that can be
// aborted between pieces, and the packfile-entry device, which reads from
// the descriptor its archive keeps open.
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

// The descriptor a mounted archive keeps open for its lifetime, shared by
// every entry opened on it. Entry reads are positioned (no shared file
// pointer), so any number of threads read through it at once. Closing it
// advances the generation, so reads through entries opened before fail
// from then on, and waits for the reads in flight, so none of them ever
// reads a descriptor number the system has handed out again.
struct packfile_archive_file {
    int32_t fd = -1;
    std::atomic<uint32_t> generation{0};
    std::atomic<uint32_t> readers{0};  // reads in flight
};

// What opening an entry needs of its archive, copied while the archive is
// known to be mounted (the registry locked): opening and reading never look
// at an archive record that a pop may be clearing.
struct packfile_archive_ref {
    packfile_archive_file* file = nullptr;  // null: no descriptor (data held in memory)
    uint32_t generation = 0;
    uint32_t flags = 0;  // the archive's flags
};

struct cfile_packfile_device {
    packfile_archive_ref archive;
    std::atomic<uint32_t> flags;  // OS_FILE_ABORT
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

// Opens an archive's descriptor on its path (nothing shared with the file
// layer's pools); false when the path cannot be opened. Called while the
// archive is being mounted, before any entry of it can be found.
bool packfile_archive_file_open(packfile_archive_file* file, const char* path);
// Closes the descriptor (nothing when none is open) and ends every entry
// read through it: reads in flight are waited for and fail, later ones fail.
void packfile_archive_file_close(packfile_archive_file* file);

// Takes an entry slot over the archive's descriptor; no system call. Null
// when no slot is free or the archive has no descriptor.
cfile_packfile_device* packfile_entry_open(const packfile_entry& entry, const packfile_archive_ref& archive);
// Positioned read of `count` bytes at `position` of the archive file; count
// when all was read, 0 when a piece came back short, the abort bit was seen
// or the archive was closed before or during the read.
uint64_t packfile_entry_read(cfile_packfile_device* device, void* buffer, uint64_t count, uint64_t position,
                             bool chunked);
// Entries are read at positions, so a seek only checks that the entry can
// be positioned: not for compressed or condensed archives, path id 0 only.
bool packfile_entry_seek(const cfile_packfile_device* device, int32_t path_id);
void packfile_entry_close(cfile_packfile_device* device, int32_t path_id);
