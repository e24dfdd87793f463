// The audio library's table of sound files held in memory (the boot sound
// packfile, "soundboot"). For now nothing is registered: a registration is
// refused, so the caller gives its pool back at once.
#pragma once

#include <cstdint>

class v_allocator;
struct audiolib_soundbank_data;

/// Reads the packfile at path into memory from allocator and indexes its
/// files; false when it cannot (always, for now).
bool audiolib_memory_packfile_register(const char* path, v_allocator* allocator);
/// Forgets the table (safe when nothing was registered).
void audiolib_memory_packfile_release();
bool audiolib_memory_packfile_ready();
/// The bytes of a file by its name without extension; false when absent.
bool audiolib_memory_packfile_find(const char* name, const uint8_t** data, uint64_t* size);
/// Copies `length` bytes at `position` of a bank's file; false when the
/// table is not ready, the bank is absent or the range passes its end.
bool audiolib_memory_packfile_read(const audiolib_soundbank_data* bank, uint64_t position, uint64_t length,
                                   void* destination);
