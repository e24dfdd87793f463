#include "game/missions/missions_update.h"

void mission_system_update() {}

bool mission_is_running()
{
    return false;
}

int32_t mission_current_type()
{
    return -1;
}

bool mission_ends_on_death()
{
    return false;
}

void mission_end_on_death() {}

bool mission_handles_death()
{
    return false;
}

void mission_failure_show(const char* /*text_id*/) {}
