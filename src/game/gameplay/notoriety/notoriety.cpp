#include "game/gameplay/notoriety/notoriety.h"

namespace {
int32_t g_level = 0;
}  // namespace

int32_t notoriety_get_max_level()
{
    return g_level;
}

void notoriety_set_max_level(int32_t level)
{
    g_level = level;
}
