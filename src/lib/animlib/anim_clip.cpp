#include "lib/animlib/anim_clip.h"

int32_t anim_clip_find(const char*)
{
    return -1;
}

bool anim_clip_is_loaded(int32_t)
{
    return false;
}

bool anim_clip_is_tabled(int32_t)
{
    return false;
}

int32_t anim_clip_set_data(const char*, void*, uint64_t, bool)
{
    return -1;
}

void anim_clip_drop_data(int32_t) {}

void anim_clip_detach_data(int32_t) {}
