// The asset cache: for many small resource files, the data after the file's
// versioned header and its list of dependency names, kept in memory and
// keyed by path, so that loaders can query a resource without opening it.
// It is filled from a prebuilt cache file and answers with time-stamp
// validation: an entry older than its file is read again.
//
// All memory comes from the cache allocator handed to asset_cache_load; a
// second allocator is scratch for reading headers. Used by the loading
// thread only: no locks.
#pragma once

#include <cstddef>
#include <cstdint>

class v_allocator;

enum asset_cache_kind : uint32_t {
    ASSET_CACHE_KIND_DATA = 0,
    ASSET_CACHE_KIND_VFILE = 1,
    ASSET_CACHE_KIND_PACKFILE = 2,
};
constexpr uint32_t ASSET_CACHE_KIND_MASK = 0x7F;
constexpr uint8_t ASSET_CACHE_FLAG_USED = 1;  // asked for since the cache was loaded

constexpr uint32_t ASSET_CACHE_ENTRY_CAPACITY = 8000;
constexpr uint32_t ASSET_CACHE_STRING_CAPACITY = 42000;

/// Dependency pair: base name without its extension, extension with its dot.
struct asset_cache_dependency {
    const char* base;
    const char* extension;
};
static_assert(sizeof(asset_cache_dependency) == 16);

/// An entry of kind 0 (and of kind 2, read the same way). In memory as in the
/// file, with addresses in place of offsets.
struct asset_cache_data {
    uint64_t type_slot;  // not used
    uint64_t data_size;
    uint64_t time_stamp;  // the file's last-write time when cached
    uint8_t* data;        // copy of the file's data after its header
    const char* name;     // pooled path
    uint32_t kind_flags;  // low 7 bits: the kind
    uint8_t flags;        // ASSET_CACHE_FLAG_USED
    uint8_t pad[3];
};
static_assert(sizeof(asset_cache_data) == 48);

/// An entry of kind 1: a versioned-header file with its dependencies.
struct asset_cache_vfile_data : asset_cache_data {
    asset_cache_dependency* dependencies;
    uint16_t dependency_count;
    uint8_t pad_2[6];
};
static_assert(sizeof(asset_cache_vfile_data) == 64);

// ---- the cache file (little-endian) ----

constexpr uint32_t ASSET_CACHE_VERSION = 2;
constexpr uint32_t ASSET_CACHE_NONE = 0xFFFFFFFFu;  // low 32 bits of an offset that stands for none

struct asset_cache_file_header {
    char magic[4];  // "CSSA"
    uint32_t version;
    uint64_t string_offset;
    uint64_t string_size;
    uint64_t entry_offset;
    uint64_t entry_size;
    uint64_t dependency_offset;
    uint64_t dependency_size;
    uint64_t data_offset;
    uint64_t data_size;  // 0: no data block
};
static_assert(sizeof(asset_cache_file_header) == 72);

// Entry records one after another; offsets into the data, string and
// dependency blocks. The dependency block holds pairs of string offsets.
struct asset_cache_file_record {
    uint64_t type_slot;
    uint64_t data_size;
    uint64_t time_stamp;
    uint64_t data_offset;
    uint64_t name_offset;
    uint32_t kind_flags;
    uint8_t flags;
    uint8_t pad[3];
};
static_assert(sizeof(asset_cache_file_record) == sizeof(asset_cache_data));

struct asset_cache_file_vfile_record {
    asset_cache_file_record record;
    uint64_t dependency_offset;
    uint16_t dependency_count;
    uint8_t pad_2[6];
};
static_assert(sizeof(asset_cache_file_vfile_record) == sizeof(asset_cache_vfile_data));

// ---- operations ----

// Builds the tables in `cache` and reads the cache file (the base path with
// its extension replaced by ".ac_pc" for platform 0; a null base starts
// empty). A missing, short or invalid file leaves an empty, working cache.
// Reading stops at the first record that does not fit its blocks (an unknown
// kind, an offset outside its block, a dependency name that would leave the
// content root); the entries before it stay. False when a cache is already
// loaded or an allocator is missing or cannot hold the tables.
bool asset_cache_load(const char* base_path, int32_t platform, v_allocator* scratch, v_allocator* cache);
// Empties and drops both tables; the cache allocator's memory stays with its
// owner.
void asset_cache_unload();
// The valid entry of the path, read from the file and added when absent or
// older than the file; null when no cache is loaded or the file has no valid
// header. Keeps the file's data, cut to `max_data_size` unless `whole_file`.
// A full table leaves the entry unlisted: it is returned but read again
// next time.
asset_cache_vfile_data* asset_cache_get_vfile(const char* path, uint64_t max_data_size, bool whole_file);

// Base name / extension of dependency i; null when i is not below the count.
const char* asset_cache_vfile_dependency_base(const asset_cache_vfile_data* entry, uint32_t index);
const char* asset_cache_vfile_dependency_ext(const asset_cache_vfile_data* entry, uint32_t index);
// Base name and extension joined into the buffer; false when i is not below
// the count or the name does not fit.
bool asset_cache_vfile_dependency_name(const asset_cache_vfile_data* entry, uint32_t index, char* buffer, size_t size);

// The install progress in percent: set to 100 once at start-up.
void install_progress_init();
bool install_is_complete();
int32_t install_progress();
