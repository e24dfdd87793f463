#include "game/gamewide/gameplay_respawn.h"

#include "game/audio/audio_events.h"
#include "game/camera/camera_update.h"
#include "game/effects/screen_fade.h"
#include "game/gameplay/activities/activities_update.h"
#include "game/gameplay/diversions/diversions_update.h"
#include "game/gamesave/progress_update.h"
#include "game/gamewide/game_draw.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/level_registry.h"
#include "game/gamewide/respawn_rules.h"
#include "game/interface/hud/hud_update.h"
#include "game/interface/ingame/ingame_level.h"
#include "game/interface/ingame/ingame_update.h"
#include "game/missions/missions_update.h"
#include "game/objects/humans/player_access.h"
#include "game/objects/humans/player_state.h"
#include "game/objects/respawn_points.h"
#include "game/stats/stats.h"

namespace {

// Cash lowered by a respawn charge.
constexpr int32_t RESPAWN_CASH_REASON = 10;
constexpr int32_t RESPAWN_MESSAGE_MS = 2000;
constexpr int32_t RESPAWN_HOLD_MS = 5000;
// No fade for the respawn of this mission type: it fades by itself.
constexpr int32_t RESPAWN_NO_FADE_MISSION_TYPE = 14;
// Gameplay types that show their own death screen.
constexpr int32_t DEATH_OWN_SCREEN_TYPE_A = 27;
constexpr int32_t DEATH_OWN_SCREEN_TYPE_B = 14;
constexpr int32_t DEATH_CAMERA_SHAKE = 9;

bool g_respawn_sound_paused = false;

// The respawn place on offer from each source, first one wins.
respawn_place respawn_choose_place(player* target)
{
    respawn_place own{};
    respawn_place nearest{};
    respawn_place level_start{};
    respawn_place_offers offers{};
    player_get_placement(target, &offers.current.position, &offers.current.orientation);
    if (player_own_respawn_place(target, &own.position, &own.orientation)) {
        offers.own = &own;
    }
    if (respawn_point_nearest(offers.current.position, &nearest.position, &nearest.orientation)) {
        offers.nearest = &nearest;
    }
    if (const level_registry_record* const start = level_registry_find(nullptr)) {
        level_start.position = start->position;
        level_start.orientation = start->orientation;
        offers.level_start = &level_start;
    }
    respawn_place place{};
    respawn_place_choose(offers, &place);
    return place;
}

}  // namespace

void gameplay_respawn_player(player* target)
{
    if (target == nullptr || target != player_get_local()) {
        return;
    }
    if (!screen_fade_is_heading_in()) {
        if (!completion_screen_is_open()) {
            audio_post_pause_event();
            g_respawn_sound_paused = true;
            draw_set_color_components(0, 0, 0, 255);
            if (mission_current_type() != RESPAWN_NO_FADE_MISSION_TYPE) {
                screen_fade_in(player_respawn_fade_ms(target), nullptr, 0);
            }
        }
        return;
    }
    if (!screen_fade_is_faded_in()) {
        return;
    }
    const respawn_kind kind = respawn_kind_of(player_is_arrested(target), player_is_dead(target));
    const respawn_place place = respawn_choose_place(target);
    const respawn_charge charge = respawn_charge_for(kind, player_cash_cents(target), player_no_charge(target));
    if (charge.cents > 0) {
        const float dollars = static_cast<float>(charge.cents / 100);
        stat_update(charge.stat, &dollars);
        player_cash_change(target, -charge.cents, RESPAWN_CASH_REASON);
        progress_message_show(charge.message, RESPAWN_MESSAGE_MS);
    }
    player_no_charge_clear(target);
    player_respawn_hold(target, RESPAWN_HOLD_MS);
    if (g_respawn_sound_paused) {
        audio_post_fade_state_event();
        g_respawn_sound_paused = false;
    }
    draw_set_color_components(255, 255, 255, 255);
    player_teleport(target, place.position, place.orientation);
}

void gameplay_player_died(player* target)
{
    if (target == nullptr || player_respawn_timer_is_set(target) || game_state_get_current() == GAME_STATE_CITY_LOAD) {
        return;
    }
    dialog_close_all();
    if (mission_is_running() && mission_ends_on_death()) {
        mission_end_on_death();
    }
    if (!mission_handles_death() && !activity_handles_death() && !diversion_handles_death()) {
        player_respawn_time_set(target, player_respawn_delay_ms(target));
    }
    if (target != player_get_local()) {
        return;
    }
    player_attention_stop(target);
    camera_shake_start(DEATH_CAMERA_SHAKE);
    hud_hide();
    mission_failure_show("MISSION_FAILURE_DIED_TEXT");
    const int32_t type = activity_current_type();
    if (type != DEATH_OWN_SCREEN_TYPE_A && type != DEATH_OWN_SCREEN_TYPE_B) {
        hud_death_screen_show();
    }
}

void gameplay_respawn_reset()
{
    g_respawn_sound_paused = false;
}
