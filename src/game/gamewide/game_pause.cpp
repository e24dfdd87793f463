#include "game/gamewide/game_pause.h"

#include <atomic>

#include "game/audio/audio_events.h"
#include "game/camera/camera_motion.h"
#include "game/gamewide/game_scene.h"
#include "game/interface/hud/hud_pause.h"
#include "game/interface/ingame/dialog_box.h"
#include "game/interface/ui_game_context.h"
#include "game/multi/multi_core/multi_local_pad.h"
#include "game/multi/multi_core/multi_session.h"
#include "lib/jolib/input/pad_input.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/time/clocks.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "lib/lualib/lua_scripts/lua_scripts.h"
#include "platform/os/os.h"

namespace {

// The lock guards the reasons and every change of the count, so that the
// services are stopped and restarted exactly once per pause period. The
// count is atomic because other threads read it without the lock.
os_critical_section g_pause_lock;
std::atomic<int32_t> g_pause_count{0};
bool g_pause_reasons[GAME_PAUSE_REASONS] = {};

bool reason_in_range(int32_t reason)
{
    return reason >= 0 && reason < GAME_PAUSE_REASONS;
}

void pause_services(int32_t reason)
{
    game_clock_pause();
    multi_sessions_pause_clock();
    frame_timer_pause();
    const bool keep_camera = reason == GAME_PAUSE_KEEP_CAMERA || (reason == GAME_PAUSE_DIALOG && dialog_keeps_camera());
    if (!keep_camera) {
        camera_motion_reset();
    }
    if (lua_State* const ui = ui_game_context_get()) {
        lua_state_set_paused(ui, 1);
    }
    hud_pause_set(true);
    scene_set_render_mode(1);
}

void resume_services()
{
    audio_post_fade_state_event();
    if (game_clock_pause_count() > 0) {
        game_clock_unpause();
    }
    multi_sessions_unpause_clock();
    frame_timer_unpause();
    if (lua_State* const ui = ui_game_context_get()) {
        lua_state_set_paused(ui, 0);
    }
    hud_pause_set(false);
    scene_set_render_mode(0);
}

}  // namespace

void game_pause(int32_t reason, bool stop_sound)
{
    input_vibrate(multi_local_pad_index(), 0.0f, 0.0f);
    os_critical_section_scope hold(g_pause_lock);
    if (g_pause_count.load(std::memory_order_relaxed) <= 0) {
        pause_services(reason);
    }
    if (stop_sound) {
        audio_post_pause_event();
    }
    if (reason_in_range(reason)) {
        g_pause_reasons[reason] = true;
    } else if (reason != GAME_PAUSE_ALL) {
        debug_error(false, "always_on", "game_pause: reason %d is not one of 0-24; counted without a reason", reason);
    }
    g_pause_count.fetch_add(1, std::memory_order_release);
}

void game_unpause(int32_t reason)
{
    os_critical_section_scope hold(g_pause_lock);
    const int32_t was = g_pause_count.load(std::memory_order_relaxed);
    if (was <= 0) {
        return;
    }
    g_pause_count.store(was - 1, std::memory_order_release);
    if (reason == GAME_PAUSE_ALL) {
        for (bool& flag : g_pause_reasons) {
            flag = false;
        }
    } else if (reason_in_range(reason)) {
        g_pause_reasons[reason] = false;
    }
    if (was == 1) {
        resume_services();
    }
}

bool game_is_paused()
{
    return g_pause_count.load(std::memory_order_acquire) > 0;
}

int32_t game_pause_count()
{
    return g_pause_count.load(std::memory_order_acquire);
}

bool game_pause_reason_is_set(int32_t reason)
{
    os_critical_section_scope hold(g_pause_lock);
    return reason_in_range(reason) && g_pause_reasons[reason];
}
