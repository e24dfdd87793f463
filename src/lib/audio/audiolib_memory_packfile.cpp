#include "lib/audio/audiolib_memory_packfile.h"

// No audio library yet: nothing is ever registered.

bool audiolib_memory_packfile_register(const char*, v_allocator*)
{
    return false;
}

void audiolib_memory_packfile_release() {}

bool audiolib_memory_packfile_ready()
{
    return false;
}
