#include "game/gamewide/boot_state.h"

#include <cstdint>

#include "game/audio/audio_startup.h"
#include "game/audio/audio_update.h"
#include "game/audio/game_audio.h"
#include "game/char_info/character_startup.h"
#include "game/effects/effect_preload.h"
#include "game/gamesave/gamesave_flow.h"
#include "game/gamewide/boot_render.h"
#include "game/gamewide/font_slots.h"
#include "game/gamewide/game_leave.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/gameplay_state.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/language.h"
#include "game/gamewide/main_loop.h"
#include "game/gamewide/named_pools.h"
#include "game/gamewide/packfile_table.h"
#include "game/gamewide/peg_packages.h"
#include "game/gamewide/render_frame.h"
#include "game/interface/ingame/ingame_startup.h"
#include "game/interface/interface_manager.h"
#include "game/interface/localization/localization.h"
#include "game/interface/logo_videos.h"
#include "game/interface/ui_documents.h"
#include "game/interface/ui_frame.h"
#include "game/interface/ui_project.h"
#include "game/level/world_startup.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_online.h"
#include "game/multi/multi_core/multi_session.h"
#include "game/multi/multi_game/coop_session.h"
#include "game/physics/havok_world.h"
#include "game/vehicle/vehicle_startup.h"
#include "game/weapons/weapons_startup.h"
#include "lib/animlib/anim_network/anim_network.h"
#include "lib/interfacelib/kael_system.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/input/keyboard.h"
#include "lib/jolib/input/pad_devices.h"
#include "lib/jolib/input/pad_input.h"
#include "lib/jolib/util/console/cmdline.h"
#include "lib/jolib/util/console/console.h"
#include "lib/jolib/util/console/program_options.h"
#include "lib/jolib/util/debug/call_steps.h"
#include "lib/jolib/util/memory/allocator.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/scheduler/scheduler.h"
#include "lib/lualib/lua_scripts/lua_scripts.h"
#include "lib/lualib/lua_scripts/script_heap.h"
#include "lib/render_lib/rl_render_context.h"
#include "platform/os/os.h"
#include "platform/window/window.h"
#include "tkonline/ovra/online_shutdown.h"

namespace {

constexpr uint64_t BOOT_INTERFACE_POOL_SIZE = 2ull << 20;

// A quit during the boot: "Boot_render" stops drawing before the services
// shut down under it.
[[noreturn]] void boot_quit()
{
    boot_flag_set(BOOT_FLAG_QUIT, true);
    boot_render_finish();
    boot_render_close();
    game_shutdown();
}

void boot_quit_check()
{
    if (game_quit_requested()) {
        boot_quit();
    }
}

// Plays the logo sequence with a frame of its own each pass; a closed window
// ends the process at once.
void boot_logo_videos()
{
    call_step_note("logo_videos_start");
    logo_videos_start();
    for (;;) {
        rl_take_immediate_context();
        render_pass_begin();
        render_frame_begin(false);
        if (os_window_is_active() && !os_window_is_minimized()) {
            pad_poll();
            keyboard_update();
        }
        logo_videos_update();
        logo_video_frame();
        render_end_drawing();
        render_frame_end();
        pump_messages();
        if (os_quit_requested()) {
            rl_release_immediate_context();
            logo_videos_stop();
            online_shutdown();
            os_exit(0);
        }
        display_apply_pending();
        rl_release_immediate_context();
        if (logo_videos_done()) {
            break;
        }
    }
    call_step_note("logo_videos_stop");
    logo_videos_stop();
}

void boot_lua_glue_start()
{
    lua_host_init(script_heap_realloc, script_heap_free, script_heap_budget, script_heap_used);
}

void boot_ui_project_init()
{
    ui_project_init();
}

// The documents of the "main" content set, parsed with a pool of their own.
void boot_interface_documents()
{
    call_step_note("packfile_table_push");
    packfile_table_push("interface_startup");
    virtual_mempool pool(common_page_pool(), "interface_tmp_pool", BOOT_INTERFACE_POOL_SIZE, 0, 16, false);
    call_step_note("ui_documents_declare");
    ui_documents_declare(&pool, "main", 0);
    call_step_note("packfile_table_pop");
    packfile_table_pop();
}

void boot_documents_request()
{
    ui_document_request("dialog_box", 0);
    ui_document_request("tutorial", 0);
    ui_document_request("screen_fade", 0);
    ui_function_call("Pause_menu_save_for_server_drop", 1.0f);
}

void boot_ui_input_mode()
{
    ui_input_mode_set(true);
}

void boot_interface_pegs()
{
    v_allocator* const interface_pool = game_pool_find("interface");
    peg_package_load("interface-backend.peg", interface_pool);
    peg_package_load("ui_bms_dlc_al.peg", interface_pool);
}

void boot_save_warning_request()
{
    ui_document_request("save_warning", 1);
}

void boot_interface_ready()
{
    ui_interface_manager_set_ready(true);
    boot_flag_set(BOOT_FLAG_UI_READY, true);
}

// The UI's start-up, in groups each behind a quit check and a pulse; the UI
// lock keeps "Boot_render" from drawing the UI while it changes.
struct boot_ui_step {
    const char* name;
    void (*run)();
};
constexpr boot_ui_step k_boot_ui_groups[][5] = {
    {{"lua_host_init", boot_lua_glue_start}, {"ui_project_init", boot_ui_project_init}},
    {{nullptr, boot_interface_documents}},
    {{"ui_interface_manager_register_screens", ui_interface_manager_register_screens}},
    {{"ui_document_request", boot_documents_request}},
    {{"ui_input_mode_set", boot_ui_input_mode},
     {"peg_package_load", boot_interface_pegs},
     {"ui_document_request", boot_save_warning_request},
     {"ui_interface_manager_apply", ui_interface_manager_apply},
     {"packfile_table_pop", packfile_table_pop}},
};

void boot_permanent_lock()
{
    if (v_allocator* permanent = game_pool_find("permanent")) {
        permanent->set_mark();
    }
}

void boot_restore_cursor()
{
    os_cursor_set_image(nullptr, 0, 0, 0, 0, 0, 0, 0, 0);
}

// The shutdown order; each step is safe when its start-up never ran.
constexpr call_step k_boot_exit_services[] = {
    {"vehicle_system_shutdown", vehicle_system_shutdown},
    {"input_shutdown", input_shutdown},
    {"game_audio_shutdown", game_audio_shutdown},
    {"dialog_boxes_shutdown", dialog_boxes_shutdown},
    {"world_shutdown", world_shutdown},
    {"character_assets_shutdown", character_assets_shutdown},
    {"anim_system_shutdown", anim_system_shutdown},
    {"havok_world_destroy", havok_world_destroy},
    {"multi_sessions_shutdown", multi_sessions_shutdown},
    {"multi_core_stop", multi_core_stop},
    {"io_system_stop", io_system_stop},
    {"scheduler_stop", scheduler_stop},
    {"cfile_shutdown", cfile_shutdown},
    {"os_restore_sticky_keys", os_restore_sticky_keys},
    {"os_restore_screensaver", os_restore_screensaver},
    {"os_cursor_set_image", boot_restore_cursor},
};

}  // namespace

void boot_state_enter(int32_t /*previous_top*/)
{
    call_step_note("scheduler_start");
    if (v_allocator* scratch = game_pool_find("Scheduler Scratch")) {
        scheduler_start(scratch);
    }
    call_step_note("language_set_from_locale");
    // The locale the launcher passes ("-dadidariro"); without it the
    // default locale.
    language_set_from_locale(cmdline_option_value(&cmdline_opt_dadidariro, 0));
    boot_logo_videos();
    call_step_note("packfile_table_mount_boot");
    packfile_table_mount_boot();

    // Up to the "Boot_render" thread a quit only ends the group: the
    // shutdown follows the group.
    [] {
        if (game_quit_requested()) {
            return;
        }
        call_step_note("packfile_table_push");
        packfile_table_push("misc_tables");
        if (game_quit_requested()) {
            return;
        }
        loading_pulse();
        call_step_note("bitmap_sheets_init");
        bitmap_sheets_init("bitmap_sheets.xtbl", game_pool_find("permanent"), game_pool_find("jolib temp"));
        if (game_quit_requested()) {
            return;
        }
        loading_pulse();
        call_step_note("localization_init");
        localization_init();
        call_step_note("font_slots_load");
        font_slots_load();
        call_step_note("bitmap_sheets_resolve_handles");
        bitmap_sheets_resolve_handles();
        call_step_note("legal_screens_queue");
        legal_screens_queue();
        if (game_quit_requested()) {
            return;
        }
        loading_pulse();
    }();
    if (game_quit_requested()) {
        game_shutdown();
    }

    loading_pulse();
    boot_progress_set(0.05f);
    call_step_note("boot_render_start");
    boot_render_start();
    loading_pulse();

    for (const auto& group : k_boot_ui_groups) {
        boot_quit_check();
        loading_pulse();
        os_critical_section_scope hold(ui_lock);
        for (const boot_ui_step& step : group) {
            if (step.run == nullptr) {
                continue;
            }
            if (step.name != nullptr) {
                call_step_note(step.name);
            }
            step.run();
        }
    }
    call_step_note("ui_interface_manager_set_ready");
    boot_interface_ready();

    loading_pulse();
    call_step_note("gameplay_startup");
    gameplay_startup();
    boot_quit_check();

    call_step_note("permanent_lock");
    boot_permanent_lock();
    call_step_note("effect_preload_allocator_finish");
    effect_preload_allocator_finish();
    call_step_note("boot_render_finish");
    boot_render_finish();
    rl_take_immediate_context();
    boot_quit_check();
    call_step_note("boot_render_close");
    boot_render_close();
    if (game_state_get_queued_top() != GAME_STATE_TITLE) {
        call_step_note("game_state_push");
        game_state_push(GAME_STATE_TITLE);
    }
    call_step_note("start_render_thread");
    start_render_thread();
}

void boot_state_exit(int32_t /*below*/)
{
    call_step_note("console_shutdown");
    console_shutdown();
    call_step_note("weapons_shutdown");
    weapons_shutdown();
    if (game_state_get_current() == GAME_STATE_IN_GAME) {
        call_step_note("gameplay_state_exit");
        gameplay_state_exit(GAME_STATE_NONE);
    }
    call_step_note("render_thread_stop");
    rl_take_immediate_context();
    render_thread_stop();
    call_steps_run(k_boot_exit_services);
}

void boot_state_always_update()
{
    online_update();
}

void boot_state_run()
{
    game_state_callbacks boot{};
    boot.enter = boot_state_enter;
    boot.exit = boot_state_exit;
    boot.always_update = boot_state_always_update;
    game_state_register(GAME_STATE_BOOT, boot, false);
    game_state_push(GAME_STATE_BOOT);
    game_state_process(0);
}

void game_leave_after_fade()
{
    call_step_note("game_transition_set");
    game_transition_set(GAME_TRANSITION_LEAVE, true);
    // A save with the writer is finished before the game goes: the flow
    // takes it out of flight once the writer ends, written or failed.
    while (gamesave_is_in_flight()) {
        call_step_note("gamesave_update");
        gamesave_update(false);
        boot_wait_ms(GAME_LEAVE_SAVE_POLL_MS);
    }
    call_step_note("coop_session_leave");
    coop_session_leave();
    call_step_note("game_request_leave");
    game_request_leave(false);
    call_step_note("audio_leave_game_event");
    audio_leave_game_event();
}
