#include "game/multi/multi_core/multi_link.h"

#include "lib/jolib/util/time/clocks.h"

namespace {

bool g_in_game = false;
timestamp g_settle = [] {
    timestamp t;
    timestamp_init_unset(&t);
    return t;
}();
timestamp g_probe = g_settle;

}  // namespace

void multi_set_in_game(bool in_game)
{
    g_in_game = in_game;
    if (in_game) {
        timestamp_set(&g_settle, MULTI_SETTLE_MS);
        multi_bandwidth_probe_start();
    } else {
        multi_bandwidth_probe_stop();
    }
}

void multi_clear_in_game()
{
    g_in_game = false;
    timestamp_init_unset(&g_settle);
}

bool multi_in_game_settled()
{
    return g_in_game && timestamp_valid(g_settle) && timestamp_elapsed(g_settle);
}

void multi_bandwidth_probe_start()
{
    timestamp_set(&g_probe, MULTI_PROBE_WINDOW_MS);
}

void multi_bandwidth_probe_stop()
{
    timestamp_init_unset(&g_probe);
}

bool multi_bandwidth_probing()
{
    return multi_in_game_settled() && timestamp_valid(g_probe) && !timestamp_elapsed(g_probe);
}
