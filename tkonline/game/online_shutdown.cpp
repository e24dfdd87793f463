#include "tkonline/ovra/online_shutdown.h"

#include "tkonline/telemetry/game_telemetry.h"

void online_shutdown()
{
    telemetry_shutdown();
}
