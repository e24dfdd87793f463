#include "game/level/undergrowth.h"

#include "game/level/zone_neighbours.h"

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

bool undergrowth_section_load(uint16_t zone_id, const uint8_t*, uint64_t)
{
    if (!zone_neighbour_call("undergrowth_section_load", zone_id)) {
        return false;
    }
    zone_neighbour_hold(1);
    return true;
}

void undergrowth_section_release(uint16_t zone_id)
{
    zone_neighbour_call("undergrowth_section_release", zone_id);
    zone_neighbour_hold(-1);
}
