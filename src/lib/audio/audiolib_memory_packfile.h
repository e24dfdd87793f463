// The audio library's table of sound files held in memory: the boot sound
// packfile ("soundboot") is read whole into its pool and its files are found
// by name without extension, without regard to case.
#pragma once

#include <cstdint>

class v_allocator;
struct cfile_handle;
struct audiolib_soundbank_data;

/// Reads the packfile at path into memory from allocator and indexes its
/// files; false when it cannot be read, is not flagged for memory use, holds
/// more than 65,235 files, or its table cannot be had from the allocator.
bool audiolib_memory_packfile_register(const char* path, v_allocator* allocator);
/// Forgets the table (safe when nothing was registered): the next
/// registration builds it again.
void audiolib_memory_packfile_release();
bool audiolib_memory_packfile_ready();
/// The bytes of a file by its name (an extension is ignored); false when
/// absent or the table is not ready.
bool audiolib_memory_packfile_find(const char* name, const uint8_t** data, uint64_t* size);
/// Opens a file of the table read-only; null when absent.
cfile_handle* audiolib_memory_packfile_open(const char* name);
/// Copies `length` bytes at `position` of a bank's file (NAME or NAME_LANG);
/// false when the table is not ready, the name is absent or the range passes
/// the file's end.
bool audiolib_memory_packfile_read(const audiolib_soundbank_data* bank, uint64_t position, uint64_t length,
                                   void* destination);
