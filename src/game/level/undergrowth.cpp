#include "game/level/undergrowth.h"

namespace {

int32_t g_undergrowth_level = 1;

}  // namespace

void undergrowth_set_level(int32_t level)
{
    g_undergrowth_level = level;
}

int32_t undergrowth_get_level()
{
    return g_undergrowth_level;
}
