#include "lib/audio/audiolib_memory_packfile.h"

// Nothing is ever registered yet.

bool audiolib_memory_packfile_register(const char*, v_allocator*)
{
    return false;
}

void audiolib_memory_packfile_release() {}

bool audiolib_memory_packfile_ready()
{
    return false;
}

bool audiolib_memory_packfile_find(const char*, const uint8_t**, uint64_t*)
{
    return false;
}

bool audiolib_memory_packfile_read(const audiolib_soundbank_data*, uint64_t, uint64_t, void*)
{
    return false;
}
