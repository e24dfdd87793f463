#include "game/gamewide/level_sequences.h"

#include <atomic>
#include <cstring>

#include "game/ai/ai_behaviours.h"
#include "game/ai/ai_data.h"
#include "game/audio/audio_events.h"
#include "game/audio/audio_level.h"
#include "game/camera/camera_level.h"
#include "game/char_info/character_level.h"
#include "game/controls/input_context.h"
#include "game/effects/effects_level.h"
#include "game/gameplay/activities/activities_level.h"
#include "game/gameplay/diversions/diversions_level.h"
#include "game/gameplay/horde_mode/horde_level.h"
#include "game/gameplay/notoriety/notoriety_level.h"
#include "game/gamesave/progress_level.h"
#include "game/gamewide/async_action.h"
#include "game/gamewide/debris_flows.h"
#include "game/gamewide/frame_handover.h"
#include "game/gamewide/game_pause.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/gameplay_slots.h"
#include "game/gamewide/gameplay_state.h"
#include "game/gamewide/level_registry.h"
#include "game/gamewide/named_pools.h"
#include "game/gamewide/player_profile.h"
#include "game/gamewide/time_of_day_level.h"
#include "game/interface/hud/hud_level.h"
#include "game/interface/ingame/ingame_level.h"
#include "game/interface/interface_manager.h"
#include "game/interface/player_customize/customization_level.h"
#include "game/interface/player_options.h"
#include "game/interface/ui_level.h"
#include "game/level/level_settings.h"
#include "game/level/world_level.h"
#include "game/missions/missions_level.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_core/synced_resources.h"
#include "game/multi/multi_game/coop_level.h"
#include "game/multi/multi_game/machinima.h"
#include "game/navigation/pathfinding.h"
#include "game/navigation/traffic_lanes.h"
#include "game/objects/base_object.h"
#include "game/objects/humans/combat_level.h"
#include "game/objects/humans/player_access.h"
#include "game/objects/humans/player_level.h"
#include "game/objects/level_objects.h"
#include "game/objects/navpoint.h"
#include "game/objects/object_model_level.h"
#include "game/objects/object_placeholders.h"
#include "game/objects/shops.h"
#include "game/physics/physics_level.h"
#include "game/scripting/script_restricted.h"
#include "game/spawning/spawn_level.h"
#include "game/stats/stats_level.h"
#include "game/tutorials/tutorials_level.h"
#include "game/vehicle/vehicle_interaction.h"
#include "game/vehicle/vehicle_level.h"
#include "game/vehicle_ai/vehicle_ai.h"
#include "game/weapons/weapons_level.h"
#include "lib/gamelib/world/ebn_world.h"
#include "lib/gamelib/world/object_prop_list.h"
#include "lib/jolib/input/keyboard.h"
#include "lib/jolib/stream2/stream2_queue.h"
#include "lib/jolib/util/debug/call_steps.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/strings/string_util.h"
#include "lib/jolib/util/time/clocks.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "tkonline/ovra/online_records.h"

namespace {

std::atomic<bool> g_level_prepared{false};
std::atomic<bool> g_level_started{false};
std::atomic<bool> g_level_start_fail{false};

// The requester that the level start blocks ambient spawning for.
constexpr int32_t LEVEL_START_SPAWN_REQUESTER = 5;

constexpr vector3 k_default_start{0.0f, 0.2f, 0.0f};
constexpr vector3 k_default_start_city{3.0f, 12.5f, 20.0f};

// Step 4 of the prepare half.
constexpr call_step k_prepare_hooks[] = {
    {"synced_resources_level_start", synced_resources_level_start},
    {"physics_level_start", physics_level_start},
    {"world_slots_level_start", world_slots_level_start},
    {"world_stream_level_start", world_stream_level_start},
    {"navigation_level_start", navigation_level_start},
    {"tod_free_list_large_reset", tod_free_list_large_reset},
    {"tod_free_list_small_reset", tod_free_list_small_reset},
    {"notoriety_levels_level_start", notoriety_levels_level_start},
    {"gameplay_support_lists_level_start", gameplay_support_lists_level_start},
    {"lockon_level_init", lockon_level_init},
    {"player_level_flag_clear", player_level_flag_clear},
    {"notoriety_records_level_start", notoriety_records_level_start},
    {"effect_emitters_level_start", effect_emitters_level_start},
    {"ambient_volume_effect_slots_init", ambient_volume_effect_slots_init},
    {"light_override_load", light_override_load},
    {"tod_records_level_start", tod_records_level_start},
    {"tod_light_level_start", tod_light_level_start},
    {"effects_level_start", effects_level_start},
    {"tutorial_level_start", tutorial_level_start},
    {"script_restricted_sync_register", script_restricted_sync_register},
    {"physics_records_level_start", physics_records_level_start},
    {"navigation_paths_level_start", navigation_paths_level_start},
    {"online_records_reset", online_records_reset},
    {"character_slots_reset", character_slots_reset},
    {"door_icons_level_start", door_icons_level_start},
    {"audio_level_start", audio_level_start},
    {"action_nodes_level_start", action_nodes_level_start},
    {"shops_level_init", shops_level_init},
    {"crib_pool_level_start", crib_pool_level_start},
    {"gps_level_start", gps_level_start},
    {"vi_world_reset", vi_world_reset},
    {"coop_lobby_level_start", coop_lobby_level_start},
    {"world_counts_level_start", world_counts_level_start},
    {"vehicle_ai_level_init", vehicle_ai_level_init},
    {"human_lists_level_start", human_lists_level_start},
    {"mission_starts_load", mission_starts_load},
    {"activities_level_start", activities_level_start},
    {"object_list_level_start", object_list_level_start},
    {"minimap_level_start", minimap_level_start},
    {"debris_flows_reset", debris_flows_reset},
    {"mission_text_clear", mission_text_clear},
    {"world_bounds_reset", world_bounds_reset},
    {"mission_system_init", mission_system_init},
};

// Step 2 of the finish half.
constexpr call_step k_finish_hooks_1[] = {
    {"ammo_table_resolve_upgrade_weapons", ammo_table_resolve_upgrade_weapons},
    {"lane_type_fill", lane_type_fill},
    {"spawn_vehicles_block", [] { spawn_vehicles_block(LEVEL_START_SPAWN_REQUESTER); }},
    {"spawn_peds_block", [] { spawn_peds_block(LEVEL_START_SPAWN_REQUESTER); }},
    {"spawn_distant_vehicles_block", [] { spawn_distant_vehicles_block(LEVEL_START_SPAWN_REQUESTER); }},
    {"spawn_distant_peds_block", [] { spawn_distant_peds_block(LEVEL_START_SPAWN_REQUESTER); }},
    {"vehicle_ai_requests_reset", vehicle_ai_requests_reset},
    {"skybox_level_start", skybox_level_start},
    {"gameplay_synced_settings_register", gameplay_synced_settings_register},
    {"ui_level_start", ui_level_start},
    {"personas_level_start", personas_level_start},
    {"input_context_reset", input_context_reset},
    {"dialog_level_start", dialog_level_start},
    {"ai_records_level_start", ai_records_level_start},
    {"ai_behaviours_level_start", ai_behaviours_level_start},
    {"weapon_records_level_start", weapon_records_level_start},
    {"combat_level_start", combat_level_start},
    {"object_model_level_start", object_model_level_start},
    {"dialog_flags_level_start", dialog_flags_level_start},
    {"customization_slots_level_start", customization_slots_level_start},
    {"traffic_lanes_level_start", traffic_lanes_level_start},
    {"camera_reset_to_player", camera_reset_to_player},
    {"glass_effect_level_start", glass_effect_level_start},
    {"ui_overlay_level_start", ui_overlay_level_start},
    {"hud_level_start", hud_level_start},
    {"difficulty_level_start", difficulty_level_start},
    {"effect_list_level_start", effect_list_level_start},
    {"notoriety_level_start", notoriety_level_start},
    {"level_objects_level_start", level_objects_level_start},
    {"vehicle_level_start", vehicle_level_start},
    {"special_spawn_groups_reset", special_spawn_groups_reset},
    {"notoriety_spawn_groups_level_start", notoriety_spawn_groups_level_start},
    {"vehicles_level_start", vehicles_level_start},
    {"world_record_lists_level_start", world_record_lists_level_start},
    {"object_model_callback_set", object_model_callback_set},
    {"character_records_level_start", character_records_level_start},
    {"effect_table_clear", effect_table_clear},
    {"searchlight_laser_sync_register", searchlight_laser_sync_register},
};

// Step 4 of the finish half.
constexpr call_step k_finish_hooks_2[] = {
    {"combat_records_level_start", combat_records_level_start},
    {"game_script_level_start", game_script_level_start},
    {"light_sets_level_start", light_sets_level_start},
    {"distant_vehicles_level_init", distant_vehicles_level_init},
    {"distant_peds_level_init", distant_peds_level_init},
    {"shops_level_start", shops_level_start},
    {"diversions_level_start", diversions_level_start},
    {"gameplay_slots_level_start", gameplay_slots_level_start},
    {"cribs_level_start", cribs_level_start},
    {"crib_garage_level_start", crib_garage_level_start},
    {"dialog_ready_set", dialog_ready_set},
    {"object_model_flags_level_start", object_model_flags_level_start},
    {"police_weapons_level_start", police_weapons_level_start},
    {"tod_value_reset", tod_value_reset},
    {"tod_level_start", tod_level_start},
    {"tod_render_task_level_start", tod_render_task_level_start},
    {"weather_level_start", weather_level_start},
    {"weather_effects_level_start", weather_effects_level_start},
    {"effect_records_level_start", effect_records_level_start},
    {"effect_slots_level_start", effect_slots_level_start},
    {"effects_render_task_level_start", effects_render_task_level_start},
    {"radio_level_start", radio_level_start},
    {"audio_emitters_level_start", audio_emitters_level_start},
    {"homies_reset", homies_reset},
    {"gameplay_support_flags_level_start", gameplay_support_flags_level_start},
    {"unlockables_level_start", unlockables_level_start},
    {"map_districts_load", map_districts_load},
    {"combat_value_clear", combat_value_clear},
    {"melee_level_start", melee_level_start},
    {"gang_weapon_level_start", gang_weapon_level_start},
    {"boss_fight_reset", boss_fight_reset},
    {"boss_reset", boss_reset},
    {"mission_flags_level_start", mission_flags_level_start},
    {"customization_level_start", customization_level_start},
    {"customization_lists_level_start", customization_lists_level_start},
    {"crib_sync_register", crib_sync_register},
    {"income_timer_start", income_timer_start},
    {"progress_records_level_start", progress_records_level_start},
    {"async_action_reset", async_action_reset},
    {"store_character_sync_register", store_character_sync_register},
    {"hud_icons_level_start", hud_icons_level_start},
    {"flashpoints_sync_register", flashpoints_sync_register},
    {"photo_ops_table_load", photo_ops_table_load},
    {"notoriety_tables_level_start", notoriety_tables_level_start},
    {"world_zone_table_level_start", world_zone_table_level_start},
    {"clothing_lists_level_start", clothing_lists_level_start},
};

// Step 2 of the release half.
constexpr call_step k_release_hooks[] = {
    {"stats_level_end", stats_level_end},
    {"spawn_level_end_step", spawn_level_end_step},
    {"character_stream_mark_all_for_release", character_stream_mark_all_for_release},
    {"character_stream_release_marked", character_stream_release_marked},
    {"store_character_sync_unregister", store_character_sync_unregister},
    {"crib_interface_sync_unregister", crib_interface_sync_unregister},
    {"gameplay_support_level_end", gameplay_support_level_end},
    {"effect_slots_level_end", effect_slots_level_end},
    {"tod_render_task_level_end", tod_render_task_level_end},
    {"effects_render_task_level_end", effects_render_task_level_end},
    {"tod_object_level_end", tod_object_level_end},
    {"skybox_level_end", skybox_level_end},
    {"gameplay_slots_level_end", gameplay_slots_level_end},
    {"customization_lists_level_end", customization_lists_level_end},
    {"shops_level_end", shops_level_end},
    {"distant_peds_level_exit", distant_peds_level_exit},
    {"distant_vehicles_level_exit", distant_vehicles_level_exit},
    {"mission_system_shutdown", mission_system_shutdown},
    {"world_record_lists_level_end", world_record_lists_level_end},
    {"special_spawn_groups_release", special_spawn_groups_release},
    {"effect_list_level_end", effect_list_level_end},
    {"hud_level_end", hud_level_end},
};

// Step 4 of the release half.
constexpr call_step k_release_interface_hooks[] = {
    {"gps_level_end", gps_level_end},
    {"ui_request_overlay", [] { ui_request_overlay(-1); }},
    {"interface_mode_reset", interface_mode_reset},
    {"ui_overlay_update", ui_overlay_update},
    {"ui_level_end", ui_level_end},
};

// Step 2 of the reset half.
constexpr call_step k_reset_hooks[] = {
    {"hud_markers_level_end", hud_markers_level_end},
    {"weapon_zoom_level_end", weapon_zoom_level_end},
    {"crib_garage_sync_unregister", crib_garage_sync_unregister},
    {"audio_level_unload", audio_level_unload},
    {"minimap_level_end", minimap_level_end},
    {"debris_flows_clear", debris_flows_clear},
    {"effect_table_clear", effect_table_clear},
    {"searchlight_laser_sync_unregister", searchlight_laser_sync_unregister},
    {"tutorial_level_end", tutorial_level_end},
    {"tod_light_level_end", tod_light_level_end},
    {"ambient_volume_effect_slots_clear", ambient_volume_effect_slots_clear},
    {"effect_emitters_level_end", effect_emitters_level_end},
    {"lockon_level_shutdown", lockon_level_shutdown},
    {"synced_resources_level_end", synced_resources_level_end},
    {"object_model_level_end", object_model_level_end},
    {"personas_level_end", personas_level_end},
    {"vehicle_level_end", vehicle_level_end},
    {"notoriety_sync_level_end", notoriety_sync_level_end},
    {"notoriety_phantoms_level_end", notoriety_phantoms_level_end},
    {"game_script_level_end", game_script_level_end},
    {"spawn_regions_level_end", [] { spawn_regions_level_end(true); }},
    {"cutscene_table_unload", cutscene_table_unload},
    {"mission_text_clear", mission_text_clear},
    {"player_customization_level_end", player_customization_level_end},
    {"character_pool_level_reset", character_pool_level_reset},
    {"character_instance_level_reset", character_instance_level_reset},
    {"horde_level_end", horde_level_end},
    {"world_entries_level_end", world_entries_level_end},
    {"world_layout_level_end", world_layout_level_end},
    {"effect_containers_level_end", effect_containers_level_end},
    {"tod_containers_level_end", tod_containers_level_end},
    {"physics_level_end", physics_level_end},
    {"online_records_reset", online_records_reset},
};

// A session exists and another machine hosts it.
bool level_on_coop_client()
{
    return multi_session_get_current() != nullptr && !multi_is_host_or_offline();
}

// This machine hosts a session with a co-op partner (single play, which is
// a session this machine hosts alone, is not one).
bool level_on_coop_host()
{
    return multi_session_get_current() != nullptr && multi_is_host_or_offline() && multi_is_coop_active();
}

void level_wait_render_idle()
{
    call_step_note("render_wait_idle");
    render_wait_idle(false);
}

void level_take_context()
{
    call_step_note("rl_take_immediate_context");
    rl_take_immediate_context();
}

void level_release_context()
{
    call_step_note("rl_release_immediate_context");
    rl_release_immediate_context();
}

void level_flush_scene_ops()
{
    call_step_note("rl_scene_ops_flush");
    rl_scene_ops_flush();
}

// Each end half holds the renderer's immediate context for its hooks, with
// the render thread idle and the queued scene operations run.
void level_end_open()
{
    level_wait_render_idle();
    level_take_context();
    level_flush_scene_ops();
}

void level_end_close()
{
    level_wait_render_idle();
    level_release_context();
}

// The level's start point when none registered itself: a navpoint with the
// player-start flag, which enters the registry as it loads.
void level_create_default_start()
{
    const char* const world = world_loaded_name();
    const bool city = string_has_prefix_nocase(world, "kmz_city");
    const matrix33 identity{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    object_prop_list list;
    object_prop_list_init(&list);
    call_step_note("navpoint_props_init");
    navpoint_props_init(&list, "default_start", NAVPOINT_TYPE_GROUND, city ? k_default_start_city : k_default_start,
                        identity);
    call_step_note("navpoint_props_set_flags");
    navpoint_props_set_flags(&list, NAVPOINT_FLAG_PLAYER_START);
    call_step_note("world_create_object");
    world_create_object(OBJECT_TYPE_NAVPOINT, &list);
    call_step_note("object_prop_list_clear");
    object_prop_list_clear(&list);
}

// Clears every pause so the level starts running; the last unpause runs
// the resume steps.
void level_clear_pauses()
{
    gameplay_unpause_all();
    call_step_note("game_clock_pause_reset");
    game_clock_pause_reset();
}

}  // namespace

void level_start_prepare()
{
    if (v_allocator* const city = game_pool_find("city")) {
        // Unlocked and emptied for the world about to load.
        city->state = 0;
        city->flags = 0;
        city->release_all();
    }
    call_step_note("spawn_regions_level_start");
    spawn_regions_level_start();

    level_settings* const settings = level_settings_get();
    call_step_note("game_script_names_set");
    game_script_names_set(settings->world_name, settings->second_name, settings->script_name);
    call_step_note("scene_set_color_scale");
    scene_set_color_scale(1.0f, 1.0f, 1.0f);
    call_step_note("object_model_level_begin");
    object_model_level_begin(settings);

    call_steps_run(k_prepare_hooks);
    g_level_prepared.store(true, std::memory_order_release);
}

void level_start_finish_fail_once()
{
    g_level_start_fail.store(true, std::memory_order_release);
}

bool level_start_finish()
{
    if (g_level_start_fail.exchange(false, std::memory_order_acq_rel)) {
        return false;
    }
    if (level_registry_count() == 0) {
        level_create_default_start();
    }
    call_steps_run(k_finish_hooks_1);
    level_clear_pauses();
    call_steps_run(k_finish_hooks_2);

    const level_settings* const settings = level_settings_get();
    player* const local = player_get_local();
    if ((settings->flags & LEVEL_SETTINGS_FLAG_SAVE_GAME) != 0) {
        call_step_note("save_sections_apply");
        save_sections_apply(settings->save_game, true);
        save_restore_pending_set(true);
    } else {
        if (!machinima_is_playing() && !game_is_in_opening() && local != nullptr) {
            call_step_note("customization_apply_to_player");
            customization_apply_to_player(local, nullptr, false);
        }
        save_restore_pending_set(false);
        if (level_on_coop_client()) {
            call_step_note("progress_client_level_start");
            progress_client_level_start();
        }
        if (local != nullptr) {
            call_step_note("player_set_current_hood");
            player_set_current_hood(local, hood_find_by_position(local->position, player_get_current_hood(local)));
        }
    }

    call_step_note("customization_slots_reset");
    customization_slots_reset(-1, false);
    if (machinima_is_playing()) {
        call_step_note("machinima_level_start");
        machinima_level_start();
    }
    constexpr call_step k_finish_hooks_3[] = {
        {"spawn_switches_reset", spawn_switches_reset},
        {"notoriety_counts_level_start", notoriety_counts_level_start},
        {"notoriety_timers_level_start", notoriety_timers_level_start},
        {"notoriety_values_level_start", notoriety_values_level_start},
        {"crowd_register", crowd_register},
    };
    call_steps_run(k_finish_hooks_3);

    if (level_on_coop_host()) {
        call_step_note("object_model_host_flag_set");
        object_model_host_flag_set();
        // Not at once: the next spawn update repopulates.
        call_step_note("spawn_repopulate_world");
        spawn_repopulate_world(nullptr, false);
        call_step_note("spawn_sets_refresh_soon");
        spawn_sets_refresh_soon(0);
    }
    call_step_note("player_customization_refresh_all");
    player_customization_refresh_all();

    if (profile_is_valid(profile_get())) {
        call_step_note("player_options_apply");
        player_options_apply(player_options_live());
        call_step_note("profile_apply_bindings");
        profile_apply_bindings();
    }
    constexpr call_step k_finish_hooks_4[] = {
        {"stats_level_start", stats_level_start},
        {"keyboard_flush", keyboard_flush},
        {"stats_defaults_level_start", stats_defaults_level_start},
    };
    call_steps_run(k_finish_hooks_4);
    g_level_started.store(true, std::memory_order_release);
    return true;
}

void level_end_release()
{
    if (!g_level_started.exchange(false, std::memory_order_acq_rel)) {
        return;
    }
    level_end_open();
    call_steps_run(k_release_hooks);
    // The dialog boxes close without the immediate context.
    level_release_context();
    call_step_note("dialog_close_all");
    dialog_close_all();
    level_take_context();
    call_steps_run(k_release_interface_hooks);
    call_step_note("level_registry_clear");
    level_registry_clear();
    level_end_close();
}

void level_end_reset()
{
    if (!g_level_prepared.exchange(false, std::memory_order_acq_rel)) {
        return;
    }
    level_end_open();
    call_steps_run(k_reset_hooks);
    level_end_close();
    call_step_note("audio_post_fade_state_event");
    audio_post_fade_state_event();
    call_step_note("save_flags_clear");
    save_flags_clear();
    call_step_note("stream2_process_queue");
    stream2_process_queue(true, false);
}

bool level_is_prepared()
{
    return g_level_prepared.load(std::memory_order_acquire);
}

bool level_is_started()
{
    return g_level_started.load(std::memory_order_acquire);
}
