#include "game/gameplay/activities/activities_update.h"

bool activity_handles_death()
{
    return false;
}

int32_t activity_current_type()
{
    return -1;
}
