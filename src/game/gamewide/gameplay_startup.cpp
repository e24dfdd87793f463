#include <cstdint>
#include <cstdio>

#include "game/ai/ai_behaviours.h"
#include "game/audio/audio_startup.h"
#include "game/camera/camera_startup.h"
#include "game/char_info/character_startup.h"
#include "game/controls/controls_startup.h"
#include "game/effects/effects_startup.h"
#include "game/gameplay/activities/activities_startup.h"
#include "game/gameplay/diversions/diversions_startup.h"
#include "game/gameplay/gameplay_support_startup.h"
#include "game/gameplay/horde_mode/horde_startup.h"
#include "game/gameplay/notoriety/notoriety_startup.h"
#include "game/gamesave/progress_startup.h"
#include "game/gamesave/savegame_files.h"
#include "game/gamewide/bitmap_materials.h"
#include "game/gamewide/boot_render.h"
#include "game/gamewide/boot_state.h"
#include "game/gamewide/coop_settings.h"
#include "game/gamewide/game_calendar.h"
#include "game/gamewide/game_init.h"
#include "game/gamewide/game_render_tasks.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/gameplay_nags.h"
#include "game/gamewide/gameplay_slots.h"
#include "game/gamewide/gameplay_state.h"
#include "game/gamewide/named_pools.h"
#include "game/gamewide/packfile_table.h"
#include "game/gamewide/peg_packages.h"
#include "game/gamewide/preload.h"
#include "game/gamewide/render_settings.h"
#include "game/gamewide/startup_steps.h"
#include "game/gamewide/tunables.h"
#include "game/interface/city_load_state.h"
#include "game/interface/hud/async_teleport.h"
#include "game/interface/hud/hud_startup.h"
#include "game/interface/ingame/ingame_menu_state.h"
#include "game/interface/ingame/ingame_startup.h"
#include "game/interface/menu_bitmaps.h"
#include "game/interface/player_customize/customization_startup.h"
#include "game/interface/synced_pause_state.h"
#include "game/interface/title_state.h"
#include "game/level/world_startup.h"
#include "game/multi/multi_core/multi_core_startup.h"
#include "game/multi/multi_game/session_state.h"
#include "game/navigation/pathfinding.h"
#include "game/navigation/traffic_lanes.h"
#include "game/objects/humans/human_startup.h"
#include "game/objects/level_objects.h"
#include "game/objects/object_startup.h"
#include "game/objects/shops.h"
#include "game/physics/havok_world.h"
#include "game/physics/physics_startup.h"
#include "game/spawning/spawn_startup.h"
#include "game/stats/stats_startup.h"
#include "game/time_of_day/tod_startup.h"
#include "game/vehicle/vehicle_interaction.h"
#include "game/vehicle/vehicle_startup.h"
#include "game/vehicle_ai/vehicle_ai.h"
#include "game/weapons/weapons_startup.h"
#include "lib/animlib/anim_network/anim_network.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/input/free_camera.h"
#include "lib/jolib/util/hash/rand_table.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/render_lib/rl_render_context.h"
#include "platform/os/os.h"
#include "tkonline/ovra/online_pools.h"
#include "tkonline/telemetry/game_telemetry.h"

namespace {

constexpr float GS_NO_PROGRESS = STARTUP_NO_PROGRESS;

// The pool the player morph containers are parsed in, made and dropped
// around their load.
constexpr uint64_t GS_MORPH_PARSING_POOL_SIZE = 1ull << 20;
virtual_mempool g_gs_morph_parsing_pool;

// A step whose work its owner does inside another operation: it keeps its
// place in the order and calls nothing.
void gs_folded() {}

void gs_mount_gameplay()
{
    packfile_table_mount_gameplay();
}

void gs_push_misc_tables()
{
    packfile_table_push("misc_tables");
}

void gs_push_preload_effects()
{
    packfile_table_push("preload_effects");
}

void gs_push_preload_items()
{
    packfile_table_push("preload_items");
}

void gs_push_vehicles_preload()
{
    packfile_table_push("vehicles_preload");
}

void gs_rand_seed()
{
    // The microsecond timer.
    rand_seed(static_cast<uint32_t>(os_perf_counter() / (os_perf_frequency() / 1'000'000)));
}

void gs_vsync_context()
{
    render_set_vsync_context(2);
}

void gs_scene_create()
{
    rl_take_immediate_context();
    game_scene_create();
    rl_release_immediate_context();
}

void gs_peg_always_loaded()
{
    peg_package_load("always_loaded.peg", game_pool_find("perm texture"));
}

void gs_peg_always_loaded_veh()
{
    peg_package_load("always_loaded_veh.peg", game_pool_find("externalized vehicle"));
}

void gs_bitmap_materials()
{
    bitmap_materials_load(game_pool_find("permanent"));
}

// Telemetry is off unless the user turned it on; the player is told which,
// once.
void gs_telemetry_startup()
{
    telemetry_startup();
    std::printf(telemetry_running() ? "Telemetry: on\n" : "Telemetry: off (see README.md to turn it on)\n");
    std::fflush(stdout);
}

void gs_preload_rigs()
{
    preload_rigs_load();
}

void gs_preload_anims()
{
    preload_anims_load();
}

void gs_mount_player_morph()
{
    packfile_table_mount_named("player_morph", nullptr, true, nullptr, nullptr);
}

void gs_morph_pool_create()
{
    g_gs_morph_parsing_pool.setup(common_page_pool(), "morph parsing", GS_MORPH_PARSING_POOL_SIZE, 0, 16, false);
}

void gs_unmount_top()
{
    packfile_unmount_top();
}

void gs_morph_pool_destroy()
{
    g_gs_morph_parsing_pool.reset();
}

void gs_free_camera_init()
{
    free_camera_init(10.0f, 1.0f, 0.1f, 0.1f);
}

// The gameplay start-up, one call per game subsystem. The boot progress steps
// from 0.05 to 0.9 at ten places; nearly every step has a quit check and a
// loading pulse before it.
constexpr startup_step k_gameplay_startup[] = {
    {"packfile_table_mount_gameplay", gs_mount_gameplay, GS_NO_PROGRESS, true, true},                            // 1
    {"packfile_table_push", gs_push_misc_tables, 0.05f, false, false},                                           // 2
    {"camera_shake_init", camera_shake_init, GS_NO_PROGRESS, true, true},                                        // 3
    {"online_pools_init", online_pools_init, GS_NO_PROGRESS, false, false},                                      // 4
    {"rand_seed", gs_rand_seed, GS_NO_PROGRESS, false, false},                                                   // 5
    {"render_set_vsync_context", gs_vsync_context, GS_NO_PROGRESS, false, false},                                // 6
    {"game_scene_create", gs_scene_create, GS_NO_PROGRESS, true, true},                                          // 7
    {"peg_package_load", gs_peg_always_loaded, GS_NO_PROGRESS, true, true},                                      // 8
    {"peg_package_load", gs_peg_always_loaded_veh, GS_NO_PROGRESS, true, true},                                  // 9
    {"character_assets_enable", character_assets_enable, GS_NO_PROGRESS, false, false},                          // 10
    {"decal_info_init", decal_info_init, GS_NO_PROGRESS, true, true},                                            // 11
    {"bitmap_materials_load", gs_bitmap_materials, GS_NO_PROGRESS, true, true},                                  // 12
    {"anim_network_init", anim_network_init, GS_NO_PROGRESS, true, true},                                        // 13
    {"rig_stream_init", rig_stream_init, GS_NO_PROGRESS, true, true},                                            // 14
    {"human_system_load_faces", human_system_load_faces, GS_NO_PROGRESS, true, true},                            // 15
    {"audio_tables_load", gs_folded, 0.1f, false, false},                                                        // 16
    {"gameplay_constants_load", gameplay_constants_load, GS_NO_PROGRESS, true, true},                            // 17
    {"tweak_table_load", tweak_table_load, GS_NO_PROGRESS, true, true},                                          // 18
    {"ui_menu_bitmaps_load", ui_menu_bitmaps_load, GS_NO_PROGRESS, true, true},                                  // 19
    {"save_folder_init", save_folder_init, GS_NO_PROGRESS, false, false},                                        // 20
    {"character_assets_enable_2", character_assets_enable_2, GS_NO_PROGRESS, false, false},                      // 21
    {"havok_world_create", havok_world_create, GS_NO_PROGRESS, true, true},                                      // 22
    {"packfile_table_push", gs_push_preload_effects, GS_NO_PROGRESS, true, true},                                // 23
    {"effects_tables_load", effects_tables_load, GS_NO_PROGRESS, false, true},                                   // 24
    {"packfile_table_pop", packfile_table_pop, GS_NO_PROGRESS, false, false},                                    // 25
    {"object_render_task_init", object_render_task_init, GS_NO_PROGRESS, true, true},                            // 26
    {"mission_help_load", gs_folded, GS_NO_PROGRESS, false, false},                                              // 27
    {"cloth_sim_stream_init", cloth_sim_stream_init, GS_NO_PROGRESS, true, true},                                // 28
    {"preload_rigs_load", gs_preload_rigs, GS_NO_PROGRESS, true, true},                                          // 29
    {"decal_slots_init", decal_slots_init, GS_NO_PROGRESS, false, false},                                        // 30
    {"packfile_table_push", gs_push_preload_items, GS_NO_PROGRESS, true, true},                                  // 31
    {"items_load", items_load, GS_NO_PROGRESS, false, true},                                                     // 32
    {"packfile_table_pop", packfile_table_pop, GS_NO_PROGRESS, false, false},                                    // 33
    {"packfile_table_mount_named", gs_mount_player_morph, GS_NO_PROGRESS, true, true},                           // 34
    {"virtual_mempool", gs_morph_pool_create, GS_NO_PROGRESS, false, false},                                     // 35
    {"morph_containers_load", morph_containers_load, GS_NO_PROGRESS, false, true},                               // 36
    {"packfile_unmount_top", gs_unmount_top, GS_NO_PROGRESS, false, false},                                      // 37
    {"virtual_mempool", gs_morph_pool_destroy, GS_NO_PROGRESS, false, false},                                    // 38
    {"anim_combos_load", anim_combos_load, GS_NO_PROGRESS, true, true},                                          // 39
    {"preload_anims_load", gs_preload_anims, 0.2f, true, true},                                                  // 40
    {"world_stream_state_reset", world_stream_state_reset, GS_NO_PROGRESS, true, true},                          // 41
    {"world_object_init", world_object_init, GS_NO_PROGRESS, false, false},                                      // 42
    {"controls_init", controls_init, GS_NO_PROGRESS, true, true},                                                // 43
    {"controls_reset", controls_reset, GS_NO_PROGRESS, false, false},                                            // 44
    {"shells_load", shells_load, GS_NO_PROGRESS, true, true},                                                    // 45
    {"interface_effects_load", interface_effects_load, GS_NO_PROGRESS, true, true},                              // 46
    {"notoriety_tables_load", notoriety_tables_load, GS_NO_PROGRESS, true, true},                                // 47
    {"gameplay_nags_load", gameplay_nags_load, GS_NO_PROGRESS, true, true},                                      // 48
    {"jump_dust_effects_init", jump_dust_effects_init, GS_NO_PROGRESS, true, true},                              // 49
    {"physics_slots_init", physics_slots_init, GS_NO_PROGRESS, false, false},                                    // 50
    {"weapon_hud_timer_init", weapon_hud_timer_init, GS_NO_PROGRESS, false, false},                              // 51
    {"free_camera_init", gs_free_camera_init, GS_NO_PROGRESS, false, false},                                     // 52
    {"free_camera_mouse_off", free_camera_mouse_off, GS_NO_PROGRESS, false, false},                              // 53
    {"free_camera_keyboard_off", free_camera_keyboard_off, GS_NO_PROGRESS, false, false},                        // 54
    {"free_camera_level_on", free_camera_level_on, GS_NO_PROGRESS, false, false},                                // 55
    {"object_lists_reset", object_lists_reset, GS_NO_PROGRESS, false, false},                                    // 56
    {"object_type_index_init", object_type_index_init, GS_NO_PROGRESS, false, false},                            // 57
    {"controls_timer_reset", controls_timer_reset, 0.3f, false, false},                                          // 58
    {"phone_contacts_load", phone_contacts_load, GS_NO_PROGRESS, true, true},                                    // 59
    {"hud_tables_load", hud_tables_load, GS_NO_PROGRESS, true, true},                                            // 60
    {"ingame_menu_state_register", ingame_menu_state_register, GS_NO_PROGRESS, true, true},                      // 61
    {"weapon_tracers_load", weapon_tracers_load, GS_NO_PROGRESS, false, false},                                  // 62
    {"camera_system_init", camera_system_init, GS_NO_PROGRESS, true, true},                                      // 63
    {"ground_fires_load", ground_fires_load, GS_NO_PROGRESS, true, true},                                        // 64
    {"explosions_load", explosions_load, GS_NO_PROGRESS, false, false},                                          // 65
    {"ammo_table_load", ammo_table_load, GS_NO_PROGRESS, true, true},                                            // 66
    {"load_weapon_tables", load_weapon_tables, GS_NO_PROGRESS, false, false},                                    // 67
    {"special_weapon_items_resolve", special_weapon_items_resolve, GS_NO_PROGRESS, false, false},                // 68
    {"blood_effects_init", blood_effects_init, GS_NO_PROGRESS, true, true},                                      // 69
    {"bullet_hit_effects_init", bullet_hit_effects_init, GS_NO_PROGRESS, false, false},                          // 70
    {"human_fire_effects_init", human_fire_effects_init, GS_NO_PROGRESS, true, true},                            // 71
    {"human_drip_effects_init", human_drip_effects_init, GS_NO_PROGRESS, false, false},                          // 72
    {"water_splash_effects_init", water_splash_effects_init, GS_NO_PROGRESS, false, false},                      // 73
    {"drunk_levels_load", drunk_levels_load, GS_NO_PROGRESS, true, true},                                        // 74
    {"motion_blur_load", motion_blur_load, GS_NO_PROGRESS, false, false},                                        // 75
    {"parachute_init", parachute_init, GS_NO_PROGRESS, true, true},                                              // 76
    {"dynamic_water_init", dynamic_water_init, GS_NO_PROGRESS, false, false},                                    // 77
    {"gameplay_render_reset", gameplay_render_reset, GS_NO_PROGRESS, false, false},                              // 78
    {"world_render_init", world_render_init, GS_NO_PROGRESS, true, true},                                        // 79
    {"horde_effects_init", horde_effects_init, 0.4f, true, true},                                                // 80
    {"vehicle_ai_system_init", vehicle_ai_system_init, GS_NO_PROGRESS, true, true},                              // 81
    {"level_objects_load", level_objects_load, GS_NO_PROGRESS, true, true},                                      // 82
    {"triggers_init", triggers_init, GS_NO_PROGRESS, false, false},                                              // 83
    {"effect_handler_register", effect_handler_register, GS_NO_PROGRESS, false, false},                          // 84
    {"traffic_lanes_table_load", traffic_lanes_table_load, GS_NO_PROGRESS, true, true},                          // 85
    {"color_balance_load", color_balance_load, GS_NO_PROGRESS, false, false},                                    // 86
    {"mesh_variant_contexts_init", mesh_variant_contexts_init, GS_NO_PROGRESS, false, false},                    // 87
    {"character_types_load", character_types_load, GS_NO_PROGRESS, true, true},                                  // 88
    {"morph_slots_init", morph_slots_init, GS_NO_PROGRESS, false, false},                                        // 89
    {"packfile_table_push", gs_push_vehicles_preload, GS_NO_PROGRESS, true, true},                               // 90
    {"vehicle_system_init", vehicle_system_init, GS_NO_PROGRESS, false, true},                                   // 91
    {"packfile_table_pop", packfile_table_pop, GS_NO_PROGRESS, false, false},                                    // 92
    {"vi_reset_all", vi_reset_all, GS_NO_PROGRESS, false, false},                                                // 93
    {"distant_vehicles_load_tables", distant_vehicles_load_tables, GS_NO_PROGRESS, true, true},                  // 94
    {"distant_peds_load_tables", distant_peds_load_tables, GS_NO_PROGRESS, false, false},                        // 95
    {"spawn_info_load", spawn_info_load, 0.5f, true, true},                                                      // 96
    {"effect_textures_init", effect_textures_init, GS_NO_PROGRESS, true, true},                                  // 97
    {"obscurance_load", obscurance_load, GS_NO_PROGRESS, false, false},                                          // 98
    {"city_load_state_register", city_load_state_register, GS_NO_PROGRESS, false, false},                        // 99
    {"async_teleport_register", async_teleport_register, GS_NO_PROGRESS, false, false},                          // 100
    {"synced_pause_state_register", synced_pause_state_register, GS_NO_PROGRESS, false, false},                  // 101
    {"gameplay_state_register", gameplay_state_register, GS_NO_PROGRESS, false, false},                          // 102
    {"session_state_register", session_state_register, GS_NO_PROGRESS, false, false},                            // 103
    {"character_info_load", character_info_load, GS_NO_PROGRESS, true, true},                                    // 104
    {"palettes_categories_presets_load", palettes_categories_presets_load, GS_NO_PROGRESS, false, false},        // 105
    {"visemes_load", visemes_load, GS_NO_PROGRESS, false, false},                                                // 106
    {"spawn_system_init", spawn_system_init, 0.6f, true, true},                                                  // 107
    {"qte_sequences_load", qte_sequences_load, GS_NO_PROGRESS, true, true},                                      // 108
    {"difficulty_levels_load", difficulty_levels_load, GS_NO_PROGRESS, false, false},                            // 109
    {"continuous_explosions_load", continuous_explosions_load, GS_NO_PROGRESS, false, false},                    // 110
    {"gang_customization_load", gang_customization_load, GS_NO_PROGRESS, true, true},                            // 111
    {"notoriety_spawn_load", notoriety_spawn_load, 0.7f, false, false},                                          // 112
    {"action_node_tables_load", action_node_tables_load, GS_NO_PROGRESS, true, true},                            // 113
    {"action_node_templates_load", action_node_templates_load, GS_NO_PROGRESS, false, false},                    // 114
    {"action_node_links_resolve", action_node_links_resolve, GS_NO_PROGRESS, false, false},                      // 115
    {"spawn_info_resolve_group_members", spawn_info_resolve_group_members, GS_NO_PROGRESS, false, false},        // 116
    {"activity_personas_load", activity_personas_load, GS_NO_PROGRESS, true, true},                              // 117
    {"challenges_load", challenges_load, GS_NO_PROGRESS, false, false},                                          // 118
    {"roadblock_tables_load", roadblock_tables_load, GS_NO_PROGRESS, true, true},                                // 119
    {"roadblock_notoriety_init", roadblock_notoriety_init, GS_NO_PROGRESS, false, false},                        // 120
    {"ambient_traffic_events_init", ambient_traffic_events_init, GS_NO_PROGRESS, false, false},                  // 121
    {"game_online_callbacks_register", game_online_callbacks_register, GS_NO_PROGRESS, false, false},            // 122
    {"pf_init", pf_init, GS_NO_PROGRESS, true, true},                                                            // 123
    {"game_calendar_init", game_calendar_init, GS_NO_PROGRESS, false, false},                                    // 124
    {"character_info_resolve_rigs", character_info_resolve_rigs, 0.8f, false, false},                            // 125
    {"player_customization_components_init", player_customization_components_init, GS_NO_PROGRESS, true, true},  // 126
    {"customization_load", customization_load, GS_NO_PROGRESS, true, true},                                      // 127
    {"player_creation_load", player_creation_load, GS_NO_PROGRESS, false, false},                                // 128
    {"shops_tables_load", shops_tables_load, GS_NO_PROGRESS, true, true},                                        // 129
    {"time_of_day_load", time_of_day_load, GS_NO_PROGRESS, true, true},                                          // 130
    {"time_of_day_objects_load", time_of_day_objects_load, GS_NO_PROGRESS, false, false},                        // 131
    {"skybox_init", skybox_init, 0.9f, true, true},                                                              // 132
    {"cutscene_tables_init", gs_folded, GS_NO_PROGRESS, false, false},                                           // 133
    {"player_startup", player_startup, GS_NO_PROGRESS, true, true},                                              // 134
    {"rain_load", rain_load, GS_NO_PROGRESS, false, false},                                                      // 135
    {"weather_init", weather_init, GS_NO_PROGRESS, true, true},                                                  // 136
    {"skybox_effects_load", skybox_effects_load, GS_NO_PROGRESS, false, false},                                  // 137
    {"lightning_load", lightning_load, GS_NO_PROGRESS, false, false},                                            // 138
    {"damage_regions_load", damage_regions_load, GS_NO_PROGRESS, true, true},                                    // 139
    {"radio_init", radio_init, GS_NO_PROGRESS, true, true},                                                      // 140
    {"customization_state_init", customization_state_init, GS_NO_PROGRESS, true, true},                          // 141
    {"wind_load", wind_load, GS_NO_PROGRESS, false, false},                                                      // 142
    {"water_render_task_init", water_render_task_init, GS_NO_PROGRESS, false, false},                            // 143
    {"effect_colors_load", effect_colors_load, GS_NO_PROGRESS, true, true},                                      // 144
    {"combat_actions_load", combat_actions_load, GS_NO_PROGRESS, false, false},                                  // 145
    {"homies_load_table", homies_load_table, GS_NO_PROGRESS, false, false},                                      // 146
    {"gameplay_slots_reset", gameplay_slots_reset, GS_NO_PROGRESS, false, false},                                // 147
    {"spray_decals_init", spray_decals_init, GS_NO_PROGRESS, false, false},                                      // 148
    {"lieutenants_init", lieutenants_init, GS_NO_PROGRESS, false, false},                                        // 149
    {"stats_load", stats_load, GS_NO_PROGRESS, true, true},                                                      // 150
    {"cheats_load", cheats_load, GS_NO_PROGRESS, false, false},                                                  // 151
    {"touch_combo_init", touch_combo_init, GS_NO_PROGRESS, false, false},                                        // 152
    {"radio_activities_load", radio_activities_load, GS_NO_PROGRESS, true, true},                                // 153
    {"activity_fraud_init", activity_fraud_init, GS_NO_PROGRESS, false, false},                                  // 154
    {"saves_init", saves_init, GS_NO_PROGRESS, true, true},                                                      // 155
    {"start_audio_thread", start_audio_thread, GS_NO_PROGRESS, true, true},                                      // 156
    {"multi_late_init", multi_late_init, GS_NO_PROGRESS, true, true},                                            // 157
    {"crib_weapons_load", crib_weapons_load, GS_NO_PROGRESS, false, false},                                      // 158
    {"horde_mode_load", horde_mode_load, GS_NO_PROGRESS, true, true},                                            // 159
    {"unlockables_load", unlockables_load, GS_NO_PROGRESS, false, false},                                        // 160
    {"respect_tables_load", respect_tables_load, GS_NO_PROGRESS, true, true},                                    // 161
    {"aim_assist_load", aim_assist_load, GS_NO_PROGRESS, false, false},                                          // 162
    {"personas_init", personas_init, GS_NO_PROGRESS, false, false},                                              // 163
    {"packfile_table_pop_final", packfile_table_pop_final, GS_NO_PROGRESS, true, true},                          // 164
    {"dof_situations_load", dof_situations_load, GS_NO_PROGRESS, true, true},                                    // 165
    {"refraction_situations_load", refraction_situations_load, GS_NO_PROGRESS, false, false},                    // 166
    {"title_state_register", title_state_register, GS_NO_PROGRESS, false, false},                                // 167
    {"telemetry_startup", gs_telemetry_startup, GS_NO_PROGRESS, true, true},                                     // 168
};
static_assert(sizeof k_gameplay_startup / sizeof k_gameplay_startup[0] == 168);

}  // namespace

void gameplay_startup()
{
    if (!startup_steps_run(k_gameplay_startup)) {
        return;
    }
    // The tables are parsed: the parser no longer takes its blocks from the
    // start-up pool, which is given back.
    game_xml_startup_release();
    boot_flag_set(BOOT_FLAG_STARTUP_COMPLETE, true);
    cfile_set_access_flag(1);
}
