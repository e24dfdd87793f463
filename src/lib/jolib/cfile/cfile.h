// The file layer: every file the game reads or writes is found along the
// search table (packfiles on disk, loose files, memory-resident packfiles),
// opened as a cfile_handle on one of three devices (an operating-system file,
// a packfile entry, a memory buffer) and read, written and positioned through
// the calls below, which hide the device.
//
// Failures are reported by the result (null, false, 0) and, on an open
// handle, by its error state; nothing is printed. Any thread may open, read
// and close files; one handle is used by one thread at a time, except that
// cfile_abort may be called from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "lib/jolib/cfile/packfile_entry.h"

class v_allocator;
class string_hash_table;
struct packfile_settings;

// ---- search table ----

constexpr uint32_t CFILE_SEARCH_MAX = 16;

enum cfile_search_kind : int32_t {
    CFILE_KIND_NONE = -1,
    CFILE_KIND_DISK = 0,      // loose files on disk
    CFILE_KIND_PACKFILE = 1,  // packfile archives
    CFILE_KIND_VDIR = 2,      // the virtual directory (empty unless given a root)
};

// Path ids: 0 ordinary files, 6 data held in memory. -1 in a lookup: any.
constexpr int32_t CFILE_PATH_ANY = -1;
constexpr int32_t CFILE_PATH_DISK = 0;
constexpr int32_t CFILE_PATH_MEMORY = 6;

// Error states of a handle.
enum cfile_error_state : int32_t {
    CFILE_ERROR_NONE = 0,
    CFILE_ERROR_EOF = 1,    // end of file reached or read short
    CFILE_ERROR_WRITE = 2,  // write failed or handle not writable
    CFILE_ERROR_ABORT = 3,  // read aborted
};

// Handle flag bits above the caller's low byte.
constexpr uint32_t CFILE_FLAG_SWAP = 4;     // bytes of typed values are reversed
constexpr uint32_t CFILE_FLAG_ABORT = 8;    // abort requested
constexpr uint32_t CFILE_FLAG_CALLER = 16;  // memory buffer belongs to the caller

// Devices behind a handle.
enum cfile_device_kind : int32_t {
    CFILE_DEVICE_OS = 0,
    CFILE_DEVICE_PACKFILE = 1,
    CFILE_DEVICE_MEMORY = 2,
};

// Reads from an operating-system file with the chunked flag go in pieces of
// this size, with an abort check between pieces.
constexpr uint64_t CFILE_READ_CHUNK = 524288;

// File times everywhere in the layer are in 100-nanosecond ticks since
// 1601-01-01 UTC, so that times read from disk and times stored in content
// compare directly.

// What cfile_find learned about a path.
struct cfile_find_record {
    int32_t kind = CFILE_KIND_NONE;  // the search kind that found it, -1 none
    int32_t path_id = 0;
    char path[256] = {};
    uint64_t write_time = 0;  // loose files only
    uint64_t size = 0;
    packfile_entry entry = {};  // kind 1 only: a copy of the directory entry
};

// Enumeration state for cfile_find_next; zero-initialise to start.
struct cfile_find_iterator {
    uint32_t search_index = 0;  // current row of the search table
    uint32_t position = 0;      // position inside the packfile registry
    uint16_t tag = 0;           // value given to names added to the name set
};

struct cfile_os_file;          // operating-system file record
struct cfile_packfile_device;  // packfile entry device
struct cfile_memory_device;    // memory device

// An open file. Fields are read by the layer's callers through the calls
// below; they are public because the asynchronous reader works on them.
struct cfile_handle {
    char name[65];        // the file-name part of the path
    char path[256];       // where the file was found
    int32_t source_kind;  // search kind it was found by (0 or 1), -1 memory
    int32_t device_kind;  // cfile_device_kind
    void* device;         // cfile_os_file*, cfile_packfile_device* or cfile_memory_device*
    int32_t path_id;
    int32_t mode;  // 1 read, 2 write
    std::atomic<int32_t> error;
    uint64_t position;
    uint64_t length;
    uint64_t capacity;  // writable memory file: its buffer size; else ~0
    std::atomic<uint32_t> flags;
    uint16_t pool_index;  // slot in the handle pool
};

// ---- set-up and search table ----

// Makes the handle and device pools; with settings, starts the packfile
// system too. True, also when already started (nothing changes then).
bool cfile_init(const char* vdir_root, const packfile_settings* settings, void* ignored = nullptr, bool flag = false);
// Unmounts every packfile and frees the pools; cfile_init may run again.
void cfile_shutdown();

// Adds an enabled row at the end, or at the front with `first`. An equal row
// already present moves to the front with `first` and is otherwise left.
// False when 16 rows exist.
bool cfile_add_search_path(int32_t kind, int32_t path_id, bool first);
// Empties the search table (used by tools and tests that set up their own).
void cfile_clear_search_paths();

// Enables a row for its lifetime; disables it again at the end if it was
// disabled before.
class cfile_search_path_scope {
public:
    cfile_search_path_scope(int32_t kind, int32_t path_id);
    ~cfile_search_path_scope();
    cfile_search_path_scope(const cfile_search_path_scope&) = delete;
    cfile_search_path_scope& operator=(const cfile_search_path_scope&) = delete;

private:
    int32_t m_kind;
    int32_t m_path_id;
    bool m_was_enabled;
};
// Enables or disables a row; false when no such row exists.
bool cfile_enable_search_path(int32_t kind, int32_t path_id, bool enabled);

// Walks the enabled rows in order (skipping rows of another path id when one
// is given) and fills `record` from the first that knows the path.
bool cfile_find(cfile_find_record* record, const char* path, bool ignored = false, int32_t path_id = CFILE_PATH_ANY);
// The path id of the row cfile_find finds the path by, with 0 also when no
// row does: a loose file and a missing one are both the disk's to read, so
// the disk is asked only when a later row would give another path id.
int32_t cfile_find_path_id(const char* path);
bool cfile_exists(const char* path);
bool cfile_find_size(uint64_t* size, const char* path);
// The size, re-read from disk for a loose file; 0 when not found.
uint64_t cfile_query_size(const char* path, bool ignored = false);

// Next file name of the packfile rows whose name matches `pattern`
// ('*' and '?', case ignored). With a name set, names already in it are
// skipped and new ones are added with the iterator's tag. The name is cut
// to length - 1 characters. False when every row is exhausted.
bool cfile_find_next(cfile_find_iterator* it, char* dest, size_t length, const char* pattern,
                     string_hash_table* names = nullptr);
// The same, matching names whose extension (from the last '.', without the
// dot or with it) equals `extension` ignoring case.
bool cfile_find_next_extension(cfile_find_iterator* it, char* dest, size_t length, const char* extension,
                               string_hash_table* names = nullptr);

// The folder relative disk paths are read from (default: the working
// directory). A null or empty root restores the default.
void cfile_set_content_root(const char* root);
// True for a name taken from content that may be turned into a path: not
// empty, not absolute (no leading separator, no drive letter) and without a
// ".." component. Loaders check names read from files with it before
// building paths from them.
bool cfile_is_content_name(const char* name);

// ---- opening and closing ----

// Mode: 'r', 'w' or 'a', then 't' or 'b', optionally 'e'. Null when the path
// is missing, the mode is refused or a pool is full (nothing is held then).
cfile_handle* cfile_open(const char* path, const char* mode, int32_t platform = 0, uint8_t flags = 0,
                         int32_t path_id = CFILE_PATH_ANY);
// A handle over a buffer the caller keeps: for reading when the buffer is
// given and the mode contains 'r', else for writing into it (capacity size).
cfile_handle* cfile_open_memory(void* buffer, uint64_t size, const char* mode, int32_t platform = 0,
                                const char* name = nullptr);
// Reads the whole file into a block from `allocator` and returns a memory
// handle over it; null when the file cannot be opened or read whole or the
// block cannot be had.
cfile_handle* cfile_load_to_memory(const char* path, v_allocator* allocator, const char* mode, int32_t platform = 0);
// Closes the device and returns the handle to its pool; false for null.
bool cfile_close(cfile_handle* handle);

// ---- reading ----

// Up to `count` bytes at the position; the bytes read. A compressed packfile
// entry is read whole into a temporary and the requested range copied out,
// so a partial read never writes past `count`.
uint64_t cfile_read(void* buffer, uint64_t count, cfile_handle* handle, bool chunked = false);
// Reads the compressed block stream at the position into the destinations in
// order (a null destination skips its bytes). The bytes decompressed.
uint64_t cfile_read_scatter(void* const* destinations, cfile_handle* handle, const uint64_t* sizes, uint32_t count);
uint64_t cfile_read_compressed(void* destination, uint64_t ignored, cfile_handle* handle, uint64_t size);

bool cfile_read_bool(cfile_handle* handle);
uint8_t cfile_read_u8(cfile_handle* handle);
uint16_t cfile_read_u16(cfile_handle* handle);
uint32_t cfile_read_u32(cfile_handle* handle);
uint64_t cfile_read_u64(cfile_handle* handle);
float cfile_read_float(cfile_handle* handle);
// Three floats.
void cfile_read_vector(float* xyz, cfile_handle* handle);

// A line without its line feed, at most length - 1 characters, terminated.
bool cfile_gets(char* buffer, size_t length, cfile_handle* handle);
// A 16-bit length and that many bytes; keeps length - 1, skips the rest.
bool cfile_read_pstring(char* buffer, size_t length, cfile_handle* handle);

// ---- writing ----

uint64_t cfile_write(const void* buffer, uint64_t count, cfile_handle* handle);
bool cfile_write_u8(uint8_t value, cfile_handle* handle);
bool cfile_write_u16(uint16_t value, cfile_handle* handle);
bool cfile_write_u32(uint32_t value, cfile_handle* handle);
bool cfile_write_float(float value, cfile_handle* handle);
bool cfile_write_vector(const float* xyz, cfile_handle* handle);
bool cfile_write_pstring(const char* text, cfile_handle* handle);
bool cfile_write_string(const char* text, cfile_handle* handle);

// ---- position and state ----

// Origin 0 start, 1 position, 2 end.
bool cfile_seek(cfile_handle* handle, int64_t offset, int32_t origin);
uint64_t cfile_tell(const cfile_handle* handle);
uint64_t cfile_length(const cfile_handle* handle);
bool cfile_eof(const cfile_handle* handle);
int32_t cfile_error(const cfile_handle* handle);
bool cfile_align(uint64_t alignment, cfile_handle* handle);
uint64_t cfile_write_align(uint64_t alignment, cfile_handle* handle);
void cfile_abort(cfile_handle* handle);
void cfile_clear_abort(cfile_handle* handle);
void* cfile_memory_pointer(cfile_handle* handle);
const char* cfile_found_path(const cfile_handle* handle);
uint64_t cfile_file_offset(const cfile_handle* handle);
uint32_t cfile_get_access_flag();
void cfile_set_access_flag(uint32_t value);

// ---- paths ----
// Calls that produce a path take the destination and its size first, never
// write past the size and always terminate. '\\' and '/' both separate.

bool path_get_filename(char* dest, size_t size, const char* path);
bool path_get_directory(char* dest, size_t size, const char* path);
const char* path_get_extension(const char* path);
bool path_strip_extension(char* dest, size_t size, const char* path);
bool path_get_basename(char* dest, size_t size, const char* path);
bool path_set_extension(char* dest, size_t size, const char* path, const char* extension);
bool path_add_suffix(char* dest, size_t size, const char* path, const char* suffix);
bool path_strip_prefix(char* dest, size_t size, const char* path, const char* prefix);
bool path_strip_extension(char16_t* dest, size_t size, const char16_t* path);
bool path_get_directory(char16_t* dest, size_t size, const char16_t* path);

bool cfile_make_directory(const char* path);
