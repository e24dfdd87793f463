#include "tkonline/telemetry/game_telemetry.h"

bool telemetry_running()
{
    return false;
}

void telemetry_send_achievement(const char* name)
{
    if (name == nullptr || !telemetry_running()) {
        return;
    }
}
