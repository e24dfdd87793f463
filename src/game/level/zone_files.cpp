#include "game/level/zone_files.h"

namespace {

uint32_t g_release_calls = 0;
const stream2_container* g_last_released = nullptr;
uint32_t g_load_calls = 0;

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

bool zone_container_load(stream2_container*)
{
    ++g_load_calls;
    return true;
}

uint32_t zone_container_load_calls()
{
    return g_load_calls;
}

uint32_t zone_trigger_definitions_collect(const stream2_container*, zone_trigger_records*, uint32_t)
{
    return 0;
}
