#include "game/multi/multi_game/machinima.h"

#include "game/multi/multi_core/multi_connection.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_session.h"

bool machinima_is_recording()
{
    return false;
}

void machinima_record_message(const uint8_t*, uint32_t) {}

namespace {
bool g_more_pending = false;
}  // namespace

bool machinima_more_pending()
{
    return g_more_pending;
}

void machinima_set_more_pending(bool pending)
{
    g_more_pending = pending;
}

bool machinima_is_playing()
{
    return false;
}

bool machinima_playback_active()
{
    return false;
}

bool machinima_playback_clock_runs()
{
    return false;
}

uint16_t machinima_reserved_net_id()
{
    return 0;
}

void machinima_set_update_flag() {}

multi_connection* multi_get_local_connection()
{
    if (!multi_core_running()) {
        return nullptr;
    }
    multi_connection* const local = multi_find_local_connection();
    return local != nullptr && local->session == multi_session_get_current() ? local : nullptr;
}
