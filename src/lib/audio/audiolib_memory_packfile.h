// The audio library's table of sound files held in memory (the boot sound
// bank). For now there is no audio library behind it: a registration is
// refused, so the caller gives its pool back at once.
#pragma once

class v_allocator;

/// Reads the packfile at path into memory from allocator and indexes its
/// files; false when it cannot (always, for now).
bool audiolib_memory_packfile_register(const char* path, v_allocator* allocator);
/// Forgets the table (safe when nothing was registered).
void audiolib_memory_packfile_release();
bool audiolib_memory_packfile_ready();
