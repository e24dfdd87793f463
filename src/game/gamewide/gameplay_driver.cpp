#include "game/gamewide/gameplay_driver.h"

#include <iterator>

#include "game/ai/ai_behaviours.h"
#include "game/ai/ai_data.h"
#include "game/audio/audio_update.h"
#include "game/camera/camera_update.h"
#include "game/char_info/character_update.h"
#include "game/code_effects/code_effects.h"
#include "game/controls/input_context.h"
#include "game/effects/effects_update.h"
#include "game/gameplay/diversions/diversions_update.h"
#include "game/gameplay/horde_mode/horde_update.h"
#include "game/gameplay/notoriety/notoriety_update.h"
#include "game/gamesave/progress_update.h"
#include "game/gamewide/async_action.h"
#include "game/gamewide/cutscene/cutscene.h"
#include "game/gamewide/cutscene/cutscene_update.h"
#include "game/gamewide/debris_flows.h"
#include "game/gamewide/game_calendar.h"
#include "game/gamewide/game_pause.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/game_view.h"
#include "game/gamewide/gameplay_nags.h"
#include "game/gamewide/gameplay_slots.h"
#include "game/gamewide/graphics_device.h"
#include "game/interface/hud/hud_update.h"
#include "game/interface/ingame/ingame_update.h"
#include "game/interface/player_customize/customization_update.h"
#include "game/interface/ui_update.h"
#include "game/level/world_update.h"
#include "game/missions/missions_update.h"
#include "game/multi/multi_game/coop_update.h"
#include "game/navigation/pathfinding.h"
#include "game/navigation/traffic_lanes.h"
#include "game/objects/humans/humans_update.h"
#include "game/objects/humans/player_access.h"
#include "game/objects/humans/player_state.h"
#include "game/objects/level_objects.h"
#include "game/objects/objects_update.h"
#include "game/objects/shops.h"
#include "game/physics/physics_update.h"
#include "game/scripting/script_update.h"
#include "game/spawning/spawn_update.h"
#include "game/time_of_day/tod_update.h"
#include "game/tutorials/tutorials_update.h"
#include "game/vehicle/vehicle_interaction.h"
#include "game/vehicle/vehicles_update.h"
#include "game/weapons/weapons_update.h"
#include "lib/animlib/anim_pose_job.h"
#include "lib/jolib/util/debug/call_steps.h"
#include "lib/jolib/util/time/clocks.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "lib/lualib/lua_scripts/lua_scripts.h"
#include "lib/render_lib/rl_camera.h"

namespace {

// Game-clock period of the weapon-marks clearing.
constexpr int32_t DRIVER_WEAPON_MARKS_MS = 2000;
// Inventory slots 0-10 and the four extra slots after them.
constexpr int32_t DRIVER_WEAPON_MARK_SLOTS = 15;

timestamp g_weapon_marks_timer{-1};
// The pause as the pass read it at its start.
bool g_driver_paused = false;

float driver_frame_time()
{
    return frame_timer().frame_time;
}

// The render glue's view of this pass: the active camera applied to the
// scene camera, then the view's frusta and matrices.
void driver_view_update()
{
    camera_apply();
    if (rl_camera* const camera = game_scene_camera()) {
        view_update(camera, screen_get_width(), screen_get_height());
    }
}

constexpr call_step k_driver_camera[] = {
    {"camera_update_frame_time", camera_update_frame_time},
    {"camera_process", camera_process},
    {"camera_effects_update", camera_effects_update},
};

constexpr call_step k_driver_camera_late[] = {
    {"camera_process", camera_process},
    {"camera_effects_update", camera_effects_update},
};

constexpr call_step k_driver_slot[] = {
    {"gameplay_slot_update", gameplay_slot_update},
    {"spawn_system_update", spawn_system_update},
};

constexpr call_step k_driver_always[] = {
    {"lua_scripts_update", lua_scripts_update},
    {"character_assets_update", [] { character_assets_update(g_driver_paused); }},
    {"tutorials_update", tutorials_update},
    {"gameplay_nags_update", [] { gameplay_nags_update(driver_frame_time()); }},
    {"interface_update", interface_update},
    {"input_context_update", input_context_update},
    {"gps_update", gps_update},
    {"save_in_progress", save_in_progress},
};

constexpr call_step k_driver_paused_completion[] = {
    {"camera_process", camera_process},
    {"video_update_paused", video_update_paused},
};

constexpr call_step k_driver_view[] = {
    {"view_update", driver_view_update},
};

constexpr call_step k_driver_world[] = {
    {"game_calendar_advance", [] { game_calendar_advance(driver_frame_time(), false, false, false); }},
    {"game_calendar_sync_send", game_calendar_sync_send},
    {"pf_update", pf_update},
    {"trigger_volumes_update", trigger_volumes_update},
    {"level_objects_update", level_objects_update},
    {"script_zones_update", script_zones_update},
    {"horde_mode_update", horde_mode_update},
    {"mission_system_update", mission_system_update},
    {"players_update", players_update},
    {"streaming_locks_update", streaming_locks_update},
    {"audio_gameplay_update", audio_gameplay_update},
    {"distant_spawn_update", distant_spawn_update},
    {"vi_update", vi_update},
    {"audio_emitters_update", audio_emitters_update},
    {"audio_listener_capture", audio_listener_capture},
    {"ai_behaviours_update", ai_behaviours_update},
    {"humans_pre_update", humans_pre_update},
    {"locomotion_update", locomotion_update},
    {"anim_pose_jobs_finish", anim_pose_jobs_finish},
    {"vehicles_pre_update", vehicles_pre_update},
    {"human_movement_update_a", human_movement_update_a},
    {"human_movement_update_b", human_movement_update_b},
    {"human_movement_update_c", human_movement_update_c},
    {"human_visuals_update", human_visuals_update},
    {"melee_update", melee_update},
    {"ai_data_update", ai_data_update},
    {"skydive_update", skydive_update},
    {"followers_update_abandon", followers_update_abandon},
    {"followers_update", followers_update},
    {"spray_update", spray_update},
    {"gameplay_support_update", gameplay_support_update},
    {"shops_update", shops_update},
    {"diversion_hooks_update", diversion_hooks_update},
    {"progression_update", progression_update},
    {"diversion_system_update", diversion_system_update},
    {"vehicles_state_update", vehicles_state_update},
    {"notoriety_spawn_update", notoriety_spawn_update},
    {"gameplay_support_update_2", gameplay_support_update_2},
    {"movers_update", movers_update},
    {"debris_flows_update", debris_flows_update},
    {"debris_update", debris_update},
    {"objects_pre_physics_update", objects_pre_physics_update},
    {"spawn_post_update", spawn_post_update},
    {"players_pre_physics_update", players_pre_physics_update},
    {"garage_update", garage_update},
    {"physics_step", physics_step},
    {"humans_post_physics_update", humans_post_physics_update},
    {"effects_post_physics_update", effects_post_physics_update},
    {"human_movement_post_physics", human_movement_post_physics},
    {"physics_post_update", physics_post_update},
    {"traffic_signals_update", traffic_signals_update},
    {"vehicles_post_physics_update", vehicles_post_physics_update},
    {"vi_post_physics_update", vi_post_physics_update},
    {"diversions_post_update", diversions_post_update},
    {"human_process", human_process},
    {"projectiles_update", projectiles_update},
    {"video_update", video_update},
    {"shell_casings_update", shell_casings_update},
    {"human_queries_update", human_queries_update},
    {"vehicle_effects_update", vehicle_effects_update},
    {"items_update", items_update},
    {"cloth_jobs_kick", cloth_jobs_kick},
    {"debris_post_update", debris_post_update},
    {"objects_post_update", objects_post_update},
    {"script_objects_update", script_objects_update},
    {"radio_update", radio_update},
    {"vehicle_alarm_update", vehicle_alarm_update},
    {"human_movement_update_c", human_movement_update_c},
    {"tracers_update", tracers_update},
    {"object_render_data_update", object_render_data_update},
    {"world_update", world_update},
    {"damage_regions_update", damage_regions_update},
    {"ground_fires_update", ground_fires_update},
};

constexpr call_step k_driver_after_camera[] = {
    {"players_post_update", players_post_update}, {"view_update", driver_view_update},
    {"weapons_update", weapons_update},           {"weather_update", weather_update},
    {"time_of_day_update", time_of_day_update},   {"sky_update", sky_update},
    {"lighting_update", lighting_update},         {"lightning_update", lightning_update},
    {"effects_update", effects_update},           {"motion_blur_update", motion_blur_update},
};

constexpr call_step k_driver_late_1[] = {
    {"rain_update", rain_update},
    {"water_update", water_update},
    {"physics_debris_update", physics_debris_update},
    {"skybox_effects_update", skybox_effects_update},
    {"doors_update", doors_update},
};

constexpr call_step k_driver_ai_idle[] = {
    {"ai_idle_update", ai_idle_update},
};

constexpr call_step k_driver_late_2[] = {
    {"player_focus_get", player_focus_get},
    {"world_set_focus", world_set_focus},
    {"item_shimmer_update", item_shimmer_update},
    {"objects_late_update", objects_late_update},
    {"humans_late_update", humans_late_update},
    {"input_context_process", input_context_process},
    {"splash_effects_update", splash_effects_update},
    {"code_effects_update", code_effects_update},
    {"object_indicators_do_frame", object_indicators_do_frame},
    {"cloth_jobs_finish", cloth_jobs_finish},
};

constexpr call_step k_driver_last[] = {
    {"rewards_update", rewards_update},
    {"cheats_update", cheats_update},
    {"notoriety_update", notoriety_update},
    {"listener_position_update", listener_position_update},
    {"effects_late_update", effects_late_update},
    {"dof_update", dof_update},
    {"async_action_prune", async_action_prune},
    {"customization_update", customization_update},
    {"coop_player_composites_update", [] { coop_player_composites_update(2); }},
    {"hud_messages_update", hud_messages_update},
    {"menus_update", menus_update},
    {"phone_update", phone_update},
    {"ui_update_frame", ui_update_frame},
    {"time_of_day_luts_update", time_of_day_luts_update},
};

// Every 2,000 ms of game time: the local player's weapons lose their marks.
void driver_weapon_marks()
{
    if (timestamp_valid(g_weapon_marks_timer) && !timestamp_elapsed(g_weapon_marks_timer)) {
        return;
    }
    timestamp_set(&g_weapon_marks_timer, DRIVER_WEAPON_MARKS_MS);
    call_step_note("inventory_weapon_marks_clear");
    if (player* const local = player_get_local()) {
        for (int32_t slot = 0; slot < DRIVER_WEAPON_MARK_SLOTS; ++slot) {
            inventory_weapon_marks_clear(local, slot);
        }
    }
}

}  // namespace

void gameplay_driver()
{
    const bool paused = game_is_paused();
    g_driver_paused = paused;
    call_step_note("cutscene_update");
    cutscene_update();

    bool camera_done = false;
    if (!paused) {
        if (cutscene_is_playing()) {
            call_steps_run(k_driver_camera);
            camera_done = true;
        }
        call_steps_run(k_driver_slot);
    }
    call_steps_run(k_driver_always);

    if (paused) {
        if (completion_screen_is_open() && !completion_rewards_pending()) {
            call_steps_run(k_driver_paused_completion);
        }
        call_steps_run(k_driver_view);
    } else {
        call_steps_run(k_driver_world);
        if ((!camera_done && !cutscene_is_playing()) || completion_screen_is_open()) {
            call_steps_run(k_driver_camera_late);
        }
        call_steps_run(k_driver_after_camera);
        driver_weapon_marks();
        call_steps_run(k_driver_late_1);
        if (!cutscene_is_in_progress()) {
            call_steps_run(k_driver_ai_idle);
        }
        call_steps_run(k_driver_late_2);
    }
    call_steps_run(k_driver_last);
}

void gameplay_driver_reset()
{
    timestamp_init_unset(&g_weapon_marks_timer);
}

uint32_t gameplay_driver_unpaused_functions(void (**out)(), uint32_t capacity)
{
    uint32_t count = 0;
    const auto add = [&](const call_step* steps, size_t steps_count) {
        for (size_t i = 0; i < steps_count; ++i) {
            if (count < capacity) {
                out[count] = steps[i].run;
            }
            ++count;
        }
    };
    constexpr call_step first[] = {{"cutscene_update", cutscene_update}};
    add(first, std::size(first));
    add(k_driver_slot, std::size(k_driver_slot));
    add(k_driver_always, std::size(k_driver_always));
    add(k_driver_world, std::size(k_driver_world));
    add(k_driver_camera_late, std::size(k_driver_camera_late));
    add(k_driver_after_camera, std::size(k_driver_after_camera));
    add(k_driver_late_1, std::size(k_driver_late_1));
    add(k_driver_ai_idle, std::size(k_driver_ai_idle));
    add(k_driver_late_2, std::size(k_driver_late_2));
    add(k_driver_last, std::size(k_driver_last));
    return count;
}
