// Packfile archives: one file holding a header, a directory of entries, a
// block of entry names and the entries' data (optionally LZ4-compressed),
// organised in blocks of 4,096 bytes. Mounted archives register every entry
// name in one process-wide hash, so that a file name is found in any mounted
// archive at once. Archives are mounted permanently or pushed temporarily on
// a stack around one load; read-only.
//
// Lookups may come from any thread while archives are mounted and popped:
// the registry is guarded by a reader-writer lock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/jolib/cfile/packfile_entry.h"
#include "lib/jolib/util/memory/bytes.h"

class v_allocator;
struct cfile_handle;
struct packfile_archive_file;
struct packfile_archive_ref;

constexpr uint32_t PACKFILE_MAGIC = 0x51890ACE;
constexpr uint64_t PACKFILE_BLOCK = 4096;
constexpr uint64_t PACKFILE_HEADER_SIZE = 424;
constexpr uint64_t PACKFILE_ENTRY_SIZE = 48;

// Blocks that hold `bytes` (the last one padded).
constexpr uint64_t packfile_blocks(uint64_t bytes)
{
    return steps_to_hold(bytes, PACKFILE_BLOCK);
}

// Entry names longer than this are not found (and not written by the tool).
constexpr size_t PACKFILE_NAME_MAX = 63;
constexpr uint32_t PACKFILE_NO_NAME = 0xFFFFFFFFu;

// Header flags as stored, and the run-time bits added to them.
constexpr uint32_t PACKFILE_COMPRESSED = 1;
constexpr uint32_t PACKFILE_CONDENSED = 2;
constexpr uint32_t PACKFILE_BYTE_OFFSETS = 0x10000;
constexpr uint32_t PACKFILE_SEARCH_DISK = 8;     // found by the ordinary search
constexpr uint32_t PACKFILE_SEARCH_MEMORY = 32;  // data held in memory
constexpr uint32_t PACKFILE_KEEP_BASE = 0x10;
constexpr uint32_t PACKFILE_MARK_400 = 0x400;
constexpr uint32_t PACKFILE_MARK_8000 = 0x8000;

// A mounted archive: the header as read, with name, path, flags, base offset
// and the three pointers filled in (424 bytes), then what the reader keeps
// to check reads of data held in memory.
struct packfile_record {
    uint32_t magic;
    uint32_t version;
    char name[65];
    char path[256];
    uint8_t pad[3];
    uint32_t flags;
    uint64_t base_offset;
    uint64_t entry_count;
    uint64_t unused_352;
    uint64_t directory_size;
    uint64_t names_size;
    uint64_t data_size;  // decompressed
    uint64_t compressed_data_size;
    packfile_entry* directory;
    char* names;
    uint8_t* data;  // when held in memory
    uint64_t unused_416;
    // Bytes at `data`, and whether they are held decompressed (a condensed
    // compressed archive is decompressed once when loaded into memory; other
    // compressed archives keep their compressed entries there).
    uint64_t data_held;
    bool data_decompressed;
    // The descriptor entries are read through, open while the archive is
    // mounted (closed, or never opened, when its data is held in memory).
    packfile_archive_file* file;
};

// Start-up settings, in order.
struct packfile_settings {
    uint32_t registry_capacity = 131072;
    uint32_t permanent_count = 39;
    uint64_t pool_size = 3 * 1024 * 1024;
    uint32_t temporary_count = 16;
    uint64_t temp_pool_size = 3 * 1024 * 1024;
    uint64_t unused = 0;
};

// Allocates the record arrays, registry and slot table and sets up the two
// pools. False when memory cannot be had (nothing is kept then).
bool packfile_system_init(const packfile_settings* settings);
// Unmounts everything and frees what packfile_system_init made.
void packfile_shutdown();

// Mounts permanently; true when mounted or already mounted. Refused while a
// temporary archive is pushed (popping would cut the permanent archive's
// names out of the registry).
bool packfile_mount(const char* path, v_allocator* data_allocator = nullptr, void* ignored = nullptr,
                    bool mark_400 = false, bool mark_8000 = false);
// Pushes a temporary archive, leaving its file handle open for the caller.
bool packfile_open(const char* path, packfile_record** out_record, cfile_handle** out_handle,
                   v_allocator* data_allocator = nullptr, bool mark_400 = false, bool mark_8000 = false);
bool packfile_mount_file(const char* path, v_allocator* data_allocator = nullptr, void* ignored = nullptr,
                         bool mark_400 = false, bool mark_8000 = false);
// Pushes a temporary archive and loads its data area into memory from the
// allocator (a condensed compressed archive is decompressed; other
// compressed archives keep their compressed entries). False when the
// allocator has no room (the archive is popped again).
bool packfile_mount_to_allocator(const char* path, v_allocator* allocator, packfile_record** out_record,
                                 bool mark_400 = false);
// Reads a condensed archive's header, directory and names into `record`
// (directory and names from the allocator) without registering it, then its
// whole data area, decompressed, into memory from the allocator.
bool packfile_load_condensed(const char* path, v_allocator* allocator, packfile_record* record, bool mark_400 = false);

// Pops the newest temporary archive; its entry count (0 when none). Handles
// opened on its entries must be closed first: they refer to its record, and
// reads through one left open fail from the pop on (a read in flight is
// waited for, and fails too).
uint64_t packfile_unmount_top();
void packfile_unmount_all_temporary();

// Adds a mounted archive to priority row 0-2 (at most 8 each, no duplicates).
void packfile_add_priority(packfile_record* record, int32_t row);

packfile_record* packfile_find_by_name(const char* file_name);
packfile_record* packfile_find_temporary_by_name(const char* file_name);
// The directory entry for the path's file name (folders are ignored), or null.
const packfile_entry* packfile_find_file(const char* path, uint32_t mask);

// What a lookup works out of a path once: the file name part, as the
// registry holds it, and its hash. Not valid when the path has no file name
// or one too long to be registered (nothing is found then).
struct packfile_lookup_key {
    char name[PACKFILE_NAME_MAX + 1];
    uint32_t hash;
    bool valid;
};
// The path's key. Also starts loading the registry slot where its lookup
// begins (a likely cache miss in a large registry), so that a lookup made
// shortly after finds it in the cache. Takes no lock.
packfile_lookup_key packfile_prepare_lookup(const char* path);
// The entry's byte offset inside the data area.
uint64_t packfile_entry_offset(const packfile_entry* entry);
// The search mask of a path id: 0 -> 8, 6 -> 32, others 0.
uint32_t cfile_search_mask(int32_t path_id);

// Enumeration over registered entries in registration order: the name of the
// entry at `*position` or later that matches and whose archive carries a bit
// of `mask` (0: any), advancing `*position` past it; null when none is left.
const char* packfile_next_name(uint32_t* position, const char* pattern, bool by_extension, uint32_t mask);

// Counts for tests and tools.
uint32_t packfile_registered_count();
uint32_t packfile_temporary_depth();
uint64_t packfile_pool_used(bool temporary);

// packfile_find_file that copies the entry while the registry is locked, so
// that a concurrent pop cannot change it under the caller; with `archive`,
// also what opening the entry needs of its archive.
bool packfile_find_file_copy(const char* path, uint32_t mask, packfile_entry* out,
                             packfile_archive_ref* archive = nullptr);
bool packfile_find_file_copy(const packfile_lookup_key& key, uint32_t mask, packfile_entry* out,
                             packfile_archive_ref* archive);
