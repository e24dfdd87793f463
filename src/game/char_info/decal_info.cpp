#include "game/char_info/decal_info.h"

int32_t decal_info_find(const char*)
{
    return -1;
}
