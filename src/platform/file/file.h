// The host's file system: the few calls the engine's file layer makes. Paths
// may use '\' or '/' as separators. A relative path is taken under the
// content root (the working directory until one is set), and when a path
// does not exist with the exact case given, each component is matched
// against the folder's entries without regard to ASCII case (content names
// are case-insensitive, Linux file names are not).
//
// File descriptors are plain integers; -1 is none. Any thread may call these
// functions; one descriptor is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

enum sys_file_mode : int32_t {
    SYS_FILE_READ = 0,    // an existing file, for reading
    SYS_FILE_WRITE = 1,   // created or truncated, for writing
    SYS_FILE_APPEND = 2,  // opened or created, for writing, keeping its bytes
};

// File times are 100-nanosecond ticks since 1601-01-01 UTC.
constexpr uint64_t SYS_FILE_TIME_UNIX_EPOCH = 116444736000000000ull;

struct sys_file_info {
    uint64_t write_time;  // last modification, in the unit above
    uint64_t size;
    bool is_directory;
};

// Sets the folder relative paths are resolved under; null or "" restores the
// working directory. Not to be called while files are being opened.
void sys_file_set_root(const char* root);

// Turns a path as the game writes it into the host path that exists (or, for
// a file to be created, the path whose folders exist): separators become
// '/', a relative path goes under the root, and components that do not
// exist in the given case are looked up ignoring case. False when the result
// does not fit in `size`; the result is then empty.
bool sys_file_resolve(const char* path, char* out, size_t size, bool for_create);

// Opens (and resolves) a path; the descriptor or -1.
int32_t sys_file_open(const char* path, sys_file_mode mode);
// Positioned transfers: the position travels with the call, the file pointer
// is not used. Return the bytes moved (short at the end of a file), or -1 on
// an error. Interrupted calls are restarted.
int64_t sys_file_read_at(int32_t fd, void* buffer, uint64_t count, uint64_t position);
int64_t sys_file_write_at(int32_t fd, const void* buffer, uint64_t count, uint64_t position);
// Moves the file pointer (origin 0 start, 1 current, 2 end); the new
// position or -1.
int64_t sys_file_seek(int32_t fd, int64_t offset, int32_t origin);
// Current size of an open file; false when it cannot be learned.
bool sys_file_size(int32_t fd, uint64_t* size);
bool sys_file_close(int32_t fd);

// Whether the path names an existing file or folder; fills `info` when so.
bool sys_file_stat(const char* path, sys_file_info* info);
// Creates a folder; true when created or already there.
bool sys_file_make_directory(const char* path);
// Deletes a file; true when it is gone.
bool sys_file_remove(const char* path);
