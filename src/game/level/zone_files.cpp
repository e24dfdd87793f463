#include "game/level/zone_files.h"

namespace {

uint32_t g_release_calls = 0;
const stream2_container* g_last_released = nullptr;

}  // namespace

void zone_container_release_objects(stream2_container* container, bool)
{
    ++g_release_calls;
    g_last_released = container;
}

uint32_t zone_container_release_calls()
{
    return g_release_calls;
}

const stream2_container* zone_container_last_released()
{
    return g_last_released;
}
