#include "game/gameplay/notoriety/lockdown.h"

#include "game/multi/multi_core/multi_core.h"

namespace {

bool g_lockdown = false;

}  // namespace

void lockdown_set(bool on)
{
    if (!multi_is_host_or_offline() || on == g_lockdown) {
        return;
    }
    g_lockdown = on;
}

bool lockdown_is_on()
{
    return g_lockdown;
}

void lockdown_reset()
{
    g_lockdown = false;
}
