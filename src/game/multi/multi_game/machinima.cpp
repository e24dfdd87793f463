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

namespace {
uint8_t g_clip_state = 0;
uint8_t g_play_step = 0;
uint16_t g_recorded_net_id = 0;

bool playback_advancing()
{
    return machinima_is_playing() && g_play_step >= 5 && g_play_step <= 7;
}
}  // namespace

bool machinima_is_playing()
{
    return g_clip_state == 2 || g_clip_state == 3;
}

bool machinima_playback_active()
{
    return playback_advancing();
}

bool machinima_playback_clock_runs()
{
    return playback_advancing();
}

uint16_t machinima_reserved_net_id()
{
    return g_recorded_net_id;
}

void machinima_set_playback(uint8_t clip_state, uint8_t play_step, uint16_t recorded_net_id)
{
    g_clip_state = clip_state;
    g_play_step = play_step;
    g_recorded_net_id = recorded_net_id;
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
