#include "game/interface/hud/hud_pause.h"

#include "lib/jolib/util/debug/call_trace.h"

namespace {

bool g_hud_paused = false;

}  // namespace

void hud_pause_set(bool paused)
{
    call_trace_append(paused ? "hud_pause_set(1)" : "hud_pause_set(0)");
    g_hud_paused = paused;
}

bool hud_is_paused()
{
    return g_hud_paused;
}
