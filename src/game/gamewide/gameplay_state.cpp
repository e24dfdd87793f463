#include "game/gamewide/gameplay_state.h"

#include <atomic>

#include "game/audio/audio_update.h"
#include "game/camera/camera_update.h"
#include "game/char_info/character_update.h"
#include "game/controls/input_context.h"
#include "game/effects/effects_update.h"
#include "game/effects/screen_fade.h"
#include "game/gameplay/horde_mode/horde_mode.h"
#include "game/gamesave/progress_update.h"
#include "game/gamewide/cutscene/cutscene.h"
#include "game/gamewide/cutscene/cutscene_update.h"
#include "game/gamewide/frame_handover.h"
#include "game/gamewide/game_draw.h"
#include "game/gamewide/game_pause.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/game_view.h"
#include "game/gamewide/gameplay_driver.h"
#include "game/gamewide/gameplay_respawn.h"
#include "game/gamewide/render_settings.h"
#include "game/gamewide/stream_holds.h"
#include "game/interface/hud/hud_update.h"
#include "game/interface/ingame/ingame_update.h"
#include "game/interface/interface_manager.h"
#include "game/interface/player_customize/customization_update.h"
#include "game/interface/ui_project.h"
#include "game/interface/ui_update.h"
#include "game/level/level_settings.h"
#include "game/level/world_update.h"
#include "game/missions/missions_level.h"
#include "game/missions/missions_update.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_ingame.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_game/coop_update.h"
#include "game/objects/humans/humans_update.h"
#include "game/objects/humans/player_access.h"
#include "game/objects/humans/player_state.h"
#include "game/objects/objects_update.h"
#include "game/physics/physics_step.h"
#include "game/physics/physics_update.h"
#include "game/scripting/script_update.h"
#include "game/spawning/spawn_update.h"
#include "game/vehicle/vehicles_update.h"
#include "lib/interfacelib/bitmap_sheets.h"
#include "lib/jolib/stream2/stream2_queue.h"
#include "lib/jolib/util/debug/call_steps.h"
#include "lib/jolib/util/strings/string_util.h"
#include "lib/jolib/util/time/clocks.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "lib/render_lib/rl_render_context.h"
#include "tkonline/ovra/online_presence.h"

namespace {

// Real time after which the map is revealed even when the zones around the
// player are still loading.
constexpr int32_t STATE_MAP_REVEAL_MS = 10000;
constexpr int32_t STATE_MAP_FADE_OUT_MS = 250;
// A camera faster than this for the hold time holds the ambient streaming.
constexpr float STATE_HOLD_CAMERA_SPEED = 17.5f;
constexpr int32_t STATE_HOLD_CAMERA_MS = 700;
// More containers loading than this hold the ambient streaming.
constexpr uint32_t STATE_HOLD_LOADING_COUNT = 2;

constexpr float STATE_CLAMP_MIN = 1.0f / 120.0f;
constexpr float STATE_CLAMP_MAX_FRAME_STEP = 0.05f;
constexpr float STATE_CLAMP_MAX = 0.0666666f;

// The leave flag and the in-game flag are read by the main loop's
// leave-to-title step, which may run while the exit is under way.
std::atomic<bool> g_leaving{false};
std::atomic<bool> g_in_game{false};
bool g_next_is_city_load = false;
bool g_first_pass = false;
bool g_map_revealed = false;
timestamp_realtime g_map_reveal_timer{-1};
timestamp_realtime g_fast_camera_timer{-1};
bool g_hold_loading_set = false;

void state_clear_flags()
{
    g_in_game.store(false, std::memory_order_relaxed);
    g_first_pass = false;
    g_map_revealed = false;
    timestamp_init_unset(&g_map_reveal_timer);
}

// The frame-time clamp for the physics step in use: a world that steps by
// the frame time takes frames of at most 50 ms, otherwise at least two steps.
void state_set_frame_clamp()
{
    if (physics_steps_with_frame_time()) {
        frame_timer_set_clamp(STATE_CLAMP_MIN, STATE_CLAMP_MAX_FRAME_STEP);
    } else {
        frame_timer_set_clamp(2.0f * physics_get_step(), STATE_CLAMP_MAX);
    }
}

bool state_hosting_with_members()
{
    return multi_session_get_current() != nullptr && multi_is_host_or_offline() && multi_is_coop_active();
}

// The first pass shows the city map once the zones around the player are in
// (or after 10 s of real time), unless the player is hidden or a cutscene
// holds the screen.
void state_map_reveal()
{
    player* const local = player_get_local();
    if (!g_first_pass || local == nullptr || player_is_hidden(local) || cutscene_is_active()) {
        return;
    }
    if (!timestamp_valid(g_map_reveal_timer)) {
        timestamp_realtime_set(&g_map_reveal_timer, STATE_MAP_REVEAL_MS);
    }
    if (!world_ambient_zones_loaded() && !timestamp_realtime_elapsed(g_map_reveal_timer)) {
        return;
    }
    if (!mission_is_running()) {
        screen_fade_out(STATE_MAP_FADE_OUT_MS, nullptr, 0);
    }
    if (!horde_mode_is_on() && !ui_screen_is_up()) {
        hud_map_open();
    }
    city_load_screen_close();
    if (!game_is_in_opening()) {
        city_load_sound_stop();
    }
    g_first_pass = false;
    g_map_revealed = true;
    pause_dialog_show_if_needed();
}

void state_players_respawn()
{
    player* const players[] = {player_get_local(), player_get_remote()};
    for (player* const target : players) {
        if (target == nullptr || !player_respawn_time_reached(target)) {
            continue;
        }
        script_player_death_start(target);
        if (player_respawn_request_take(target) && target == player_get_local() && player_respawn_flag(target)) {
            call_step_note("render_wait_idle");
            render_wait_idle(false);
            call_step_note("gameplay_respawn_player");
            gameplay_respawn_player(target);
        }
    }
}

// Holds the ambient streaming while the camera moves fast (hold 4) or many
// containers load (hold 1); a cutscene, the teleport or a covered screen
// lets both go.
void state_stream_holds()
{
    const bool watched =
        !cutscene_is_active() && !game_state_is_on_stack(GAME_STATE_TELEPORT) && !screen_fade_is_faded_in();
    const bool fast = watched && camera_speed() > STATE_HOLD_CAMERA_SPEED;
    if (!fast) {
        timestamp_init_unset(&g_fast_camera_timer);
    } else if (!timestamp_valid(g_fast_camera_timer)) {
        timestamp_realtime_set(&g_fast_camera_timer, STATE_HOLD_CAMERA_MS);
    }
    world_stream_hold_set(fast && timestamp_realtime_elapsed(g_fast_camera_timer), WORLD_STREAM_HOLD_CAMERA);

    const bool loading = watched && stream2_queue_length() > STATE_HOLD_LOADING_COUNT;
    if (loading && !g_hold_loading_set && !world_stream_held()) {
        world_stream_hold_set(true, WORLD_STREAM_HOLD_LOADING);
        g_hold_loading_set = true;
    } else if (!loading && g_hold_loading_set) {
        world_stream_hold_set(false, WORLD_STREAM_HOLD_LOADING);
        g_hold_loading_set = false;
    }
}

constexpr call_step k_state_frame_steps[] = {
    {"coop_clip_recorder_frame", coop_clip_recorder_frame},
    {"world_stream_frame", world_stream_frame},
    {"player_composites_frame", player_composites_frame},
    {"coop_frame", [] { coop_frame(4); }},
    {"customization_frame", customization_frame},
    {"humans_frame", humans_frame},
    {"cutscene_frame", cutscene_frame},
    {"vehicles_frame", vehicles_frame},
    {"character_frame", character_frame},
    {"spawning_frame", spawning_frame},
    {"store_frame", store_frame},
    {"ui_frame", ui_frame},
};

constexpr call_step k_state_frame_end[] = {
    {"stream2_process_queue", [] { stream2_process_queue(true, true); }},
    {"world_render_frame", world_render_frame},
};

constexpr call_step k_gameplay_frame_steps[] = {
    {"controls_frame", controls_frame},
    {"game_draw_frame", game_draw_frame},
    {"view_project_frame", view_project_frame},
    {"hud_frame", hud_frame},
    {"menus_frame", menus_frame},
    {"humans_frame", humans_frame},
    {"players_frame", players_frame},
};

}  // namespace

void gameplay_state_enter(int32_t /*previous*/)
{
    state_clear_flags();
    constexpr call_step k_enter_resets[] = {
        {"hud_reset", hud_reset},
        {"dof_situation_clear", dof_situation_clear},
        {"screen_effect_state_clear", screen_effect_state_clear},
        {"screen_fade_in", [] { screen_fade_in(0, nullptr, 0); }},
        {"interface_mode_set", [] { interface_mode_set(0); }},
    };
    call_steps_run(k_enter_resets);
    g_first_pass = true;
    if (gameplay_slot_requested() >= 0) {
        call_step_note("gameplay_slot_switch");
        gameplay_slot_switch();
    }
    if (state_hosting_with_members()) {
        call_step_note("multi_session_members_entering");
        multi_session_members_entering();
    }
    if (customization_join_pending()) {
        if (coop_join_to_existing()) {
            call_step_note("save_reread_for_join");
            save_reread_for_join();
            call_step_note("customization_join_mark");
            customization_join_mark();
        } else {
            call_step_note("coop_game_start");
            coop_game_start();
        }
    }
    constexpr call_step k_enter_start[] = {
        {"multi_ingame_start", multi_ingame_start},
        {"multi_replication_start", multi_replication_start},
        {"ui_bitmap_sheets_resolve", ui_bitmap_sheets_resolve},
        {"frame_timer_set_clamp", state_set_frame_clamp},
        {"render_set_vsync_context", [] { render_set_vsync_context(0); }},
    };
    call_steps_run(k_enter_start);
    g_next_is_city_load = false;
    if (const player* const local = player_get_local()) {
        call_step_note("online_respect_report");
        online_respect_report(player_respect_level(local));
    }
}

void gameplay_state_exit(int32_t next)
{
    g_leaving.store(true, std::memory_order_relaxed);
    constexpr call_step k_exit_notices[] = {
        {"coop_game_leaving", coop_game_leaving},
        {"online_game_leaving", online_game_leaving},
        {"audio_leave_game_event", audio_leave_game_event},
        {"render_wait_idle", [] { render_wait_idle(false); }},
        {"rl_take_immediate_context", rl_take_immediate_context},
        {"pause_dialog_hide", pause_dialog_hide},
        {"dialog_boxes_set_mode", [] { dialog_boxes_set_mode(3); }},
        {"ui_request_overlay", [] { ui_request_overlay(-1); }},
        {"interface_step", interface_step},
        {"interface_modes_close", interface_modes_close},
        {"hud_map_close", hud_map_close},
        {"hud_reset", hud_reset},
        {"render_set_vsync_context", [] { render_set_vsync_context(2); }},
        {"rl_release_immediate_context", rl_release_immediate_context},
    };
    state_clear_flags();
    call_steps_run(k_exit_notices);
    if (player* const local = player_get_local()) {
        call_step_note("player_vehicle_leave");
        player_vehicle_leave(local);
        call_step_note("player_state_clear");
        player_state_clear(local);
    }
    constexpr call_step k_exit_clear[] = {
        {"game_sounds_stop", game_sounds_stop},
        {"gameplay_objects_clear", gameplay_objects_clear},
    };
    call_steps_run(k_exit_clear);
    gameplay_unpause_all();
    constexpr call_step k_exit_resets[] = {
        {"camera_system_reset", camera_system_reset},
        {"hud_reset", hud_reset},
        {"frame_timer_set_clamp", [] { frame_timer_set_clamp(STATE_CLAMP_MIN, STATE_CLAMP_MAX); }},
    };
    call_steps_run(k_exit_resets);
    if (next == GAME_STATE_TITLE) {
        call_step_note("Pause_menu_save_for_server_drop");
        ui_function_call("Pause_menu_save_for_server_drop", 0.0f);
    } else {
        g_next_is_city_load = next == GAME_STATE_CITY_LOAD;
        call_step_note("multi_session_next_state");
        multi_session_next_state(g_next_is_city_load);
    }
    g_leaving.store(false, std::memory_order_relaxed);
    call_step_note("coop_game_left");
    coop_game_left();
}

void gameplay_state_update()
{
    g_in_game.store(true, std::memory_order_relaxed);
    localization_pass();
    if (!cutscene_is_active()) {
        save_system_update();
    }
    state_players_respawn();
    state_map_reveal();
    if (coop_state_message_requested()) {
        coop_state_message_send(2);
    }
    call_step_note("gameplay_driver");
    gameplay_driver();
    frame_world_rendered_set(true);
    world_faded_in_set(screen_fade_is_faded_in());
    world_pass_update();
}

void gameplay_state_frame()
{
    const game_state_id top = game_state_get_current();
    if (top == GAME_STATE_VIDEO || top == GAME_STATE_TELEPORT || top == GAME_STATE_SYNCED_PAUSE) {
        return;
    }
    call_steps_run(k_state_frame_steps);
    if (top == GAME_STATE_IN_GAME) {
        call_step_note("audio_listener_frame");
        audio_listener_frame();
    }
    call_step_note("world_frame");
    world_frame();
    state_stream_holds();
    call_steps_run(k_state_frame_end);
}

void gameplay_state_register()
{
    game_state_callbacks callbacks{};
    callbacks.enter = gameplay_state_enter;
    callbacks.exit = gameplay_state_exit;
    callbacks.update = gameplay_state_update;
    callbacks.frame = gameplay_state_frame;
    game_state_register(GAME_STATE_IN_GAME, callbacks, false);
}

void gameplay_frame()
{
    call_steps_run(k_gameplay_frame_steps);
}

bool gameplay_state_in_game()
{
    return g_in_game.load(std::memory_order_relaxed);
}

bool gameplay_state_leaving()
{
    return g_leaving.load(std::memory_order_relaxed);
}

bool gameplay_state_next_is_city_load()
{
    return g_next_is_city_load;
}

void gameplay_unpause_all()
{
    const int32_t start_count = game_pause_count();
    for (int32_t i = 0; i <= start_count && game_is_paused(); ++i) {
        call_step_note("game_unpause");
        game_unpause(GAME_PAUSE_ALL);
    }
}

bool game_is_in_opening()
{
    constexpr uint32_t opening_flags = LEVEL_SETTINGS_FLAG_RESUME | LEVEL_SETTINGS_FLAG_SAVE_GAME;
    return string_has_prefix_nocase(world_loaded_name(), "kmz_city") && !horde_mode_is_on() &&
           (level_settings_get()->flags & opening_flags) != 0 && mission_story_forced();
}
