#include "game/gamewide/main_loop.h"

#include <atomic>

#include "game/audio/audio_update.h"
#include "game/camera/camera.h"
#include "game/controls/input_context.h"
#include "game/effects/effects_render_prepare.h"
#include "game/effects/light_sets.h"
#include "game/effects/screen_effects.h"
#include "game/effects/screen_fade.h"
#include "game/gamewide/core_pools.h"
#include "game/gamewide/cutscene/cutscene.h"
#include "game/gamewide/frame_handover.h"
#include "game/gamewide/game_render_tasks.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/gameplay_state.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/player_profile.h"
#include "game/gamewide/render_frame.h"
#include "game/interface/city_load_state.h"
#include "game/interface/hud/async_teleport.h"
#include "game/interface/ingame/dialog_box.h"
#include "game/interface/ingame/ingame_update.h"
#include "game/interface/synced_pause_state.h"
#include "game/interface/title_state.h"
#include "game/interface/ui_documents.h"
#include "game/interface/ui_frame.h"
#include "game/interface/video_state.h"
#include "game/level/world_update.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/objects/humans/human_movement_queries.h"
#include "game/objects/humans/humans_update.h"
#include "game/objects/humans/player_access.h"
#include "game/objects/items.h"
#include "game/objects/object_placeholders.h"
#include "game/physics/physics_update.h"
#include "game/time_of_day/dynamic_water.h"
#include "game/time_of_day/tod_update.h"
#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/input/keyboard.h"
#include "lib/jolib/input/mouse.h"
#include "lib/jolib/input/pad_input.h"
#include "lib/jolib/util/debug/call_steps.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/threads/thread.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "lib/render_lib/rl_particle_renderer.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "platform/window/window.h"

namespace {

constexpr uint32_t k_minimized_sleep_ms = 500;
constexpr uint32_t k_render_thread_role = 0x0200;
constexpr int32_t k_render_thread_priority = 2;  // the highest; refused without privilege, then normal
constexpr uint32_t k_render_thread_stack = 512 * 1024;
constexpr int32_t k_leave_fade_out_ms = 250;
constexpr int32_t k_leave_fade_in_ms = 1000;
constexpr int32_t k_free_flight_controller = 1;

// The start and stop flags: bytes written with an exchange and polled with
// 1 ms sleeps by the other side.
struct render_thread_record {
    std::atomic<uint8_t> started{0};
    std::atomic<uint8_t> stop{0};
    std::atomic<uint8_t> stopped{0};
    std::atomic<uint8_t> skip_present{0};
    std::atomic<uint8_t> present_skipped{0};
    // Copied from the world-rendered flag while the frame is built; the
    // render thread reads it after taking the frame.
    std::atomic<uint8_t> world{0};
    std::atomic<int32_t> frames{0};
    thread_handle thread = THREAD_HANDLE_NONE;  // main thread
    render_thread_hooks hooks;                  // set before the start
};

render_thread_record g_render_thread;

// Main thread.
bool g_first_frame = true;
bool g_resync = true;
main_loop_hooks g_hooks;

void main_loop_sleep(uint32_t ms)
{
    if (g_hooks.sleep_ms != nullptr) {
        g_hooks.sleep_ms(ms);
    } else {
        os_sleep(ms);
    }
}

bool main_loop_minimized()
{
    return g_hooks.minimized != nullptr ? g_hooks.minimized() : os_window_is_minimized();
}

// The window has the input focus and shows its picture.
bool main_loop_input_window()
{
    const bool active = g_hooks.active != nullptr ? g_hooks.active() : os_window_is_active();
    return active && !main_loop_minimized();
}

// The in-game menus' and the UI's frame steps, after the queued scene
// operations ran and before the states' frame callbacks.
constexpr call_step k_frame_interface[] = {
    {"interface_frame_hooks", interface_frame_hooks},
    {"ui_documents_update", ui_documents_update},
};

// The world's render data for the frame, prepared while the render thread
// is idle, in this order around the render glue's pass.
constexpr call_step k_frame_world[] = {
    {"tod_shadow_distance_update", tod_shadow_distance_update},
    {"extra_characters_update", extra_characters_update},
    {"items_high_res_update", items_high_res_update},
    {"frame_render_prepare", frame_render_prepare},
    {"effects_render_update", effects_render_update},
    {"audio_listener_capture", audio_listener_capture},
    {"physics_debug_frame", physics_debug_frame},
    {"update_dynamic_water", update_dynamic_water},
    {"water_wave_killers_collect", water_wave_killers_collect},
    {"water_update_finish", water_update_finish},
    {"water_light_constants_update", water_light_constants_update},
    {"water_color_constants_update", water_color_constants_update},
    {"visibility_apply", visibility_apply},
    {"light_sets_submit_lights", light_sets_submit_lights},
};

// The renderer's level-of-detail focus: the debug flight camera (controller
// 1) looks far, a player in a vehicle wider than one on foot, else the
// origin at scale 1.
void main_loop_lod_focus()
{
    const player* const local = player_get_local();
    if (camera_get_active_controller() == k_free_flight_controller) {
        scene_set_lod_focus(camera_state.position);
        scene_set_lod_scale(10.0f);
    } else if (local != nullptr) {
        scene_set_lod_focus(local->position);
        scene_set_lod_scale(human_is_in_vehicle(local) ? 30.0f : 5.0f);
    } else {
        scene_set_lod_focus(vector3{0.0f, 0.0f, 0.0f});
        scene_set_lod_scale(1.0f);
    }
}

// The frame work of the state on top, after the hand-over (recorded for the
// next frame's 2D layer). A video queued on top draws already.
void main_loop_state_frame()
{
    const game_state_id top = game_state_get_current();
    if (top == GAME_STATE_VIDEO || game_state_get_queued_top() == GAME_STATE_VIDEO) {
        call_step_note("video_state_frame");
        video_state_frame();
        return;
    }
    switch (top) {
        case GAME_STATE_TITLE:
            call_step_note("title_render_ui");
            title_render_ui();
            break;
        case GAME_STATE_SESSION:
            call_step_note("ui_render_frame");
            ui_render_frame();
            break;
        case GAME_STATE_CITY_LOAD:
            call_step_note("city_load_render_frame");
            city_load_render_frame();
            break;
        case GAME_STATE_TELEPORT:
            call_step_note("async_teleport_frame");
            async_teleport_frame();
            break;
        case GAME_STATE_SYNCED_PAUSE:
            call_step_note("synced_pause_frame");
            synced_pause_frame();
            break;
        case GAME_STATE_IN_GAME:
        case GAME_STATE_INGAME_MENU:
            call_step_note("gameplay_frame");
            gameplay_frame();
            break;
        default:
            break;
    }
}

}  // namespace

void main_loop_set_hooks(const main_loop_hooks& hooks)
{
    g_hooks = hooks;
}

void render_thread_set_hooks(const render_thread_hooks& hooks)
{
    g_render_thread.hooks = hooks;
}

void render_thread_skip_present()
{
    g_render_thread.skip_present.store(1, std::memory_order_release);
}

bool render_thread_present_skipped()
{
    return g_render_thread.present_skipped.exchange(0, std::memory_order_acq_rel) != 0;
}

void run_frame_reset()
{
    g_first_frame = true;
    g_resync = true;
}

void game_input_update()
{
    const bool input_window = main_loop_input_window();
    if (input_window) {
        keyboard_update();
        mouse_update();
    }
    mouse_clear_edges();
    if (input_window) {
        controls_update_input();
    }
}

void game_leave_to_title_update()
{
    if (!game_leave_requested() || game_state_get_current() == GAME_STATE_CITY_LOAD) {
        return;
    }
    const game_state_id top = game_state_get_current();
    if (top == GAME_STATE_TITLE) {
        game_leave_clear();
        return;
    }
    if (top == GAME_STATE_TELEPORT) {
        return;  // the teleport finishes first
    }
    if (cutscene_is_active()) {
        return;
    }
    if (screen_fade_is_faded_in() && screen_fade_allowed()) {
        screen_fade_out(k_leave_fade_out_ms, nullptr, 0);
        game_state_pop_until_push(GAME_STATE_BOOT, GAME_STATE_TITLE);
    }
    if (!screen_fade_is_faded_in() && !screen_fade_is_heading_in() && screen_fade_allowed()) {
        screen_fade_in(k_leave_fade_in_ms, nullptr, 0);
    }
}

bool main_loop_pass()
{
    call_step_note("pump_messages");
    pump_messages();
    // Minimised, the game idles, unless a partner's machine waits for ours.
    if (main_loop_minimized() && !multi_is_coop_active()) {
        call_step_note("main_loop_minimized_sleep");
        main_loop_sleep(k_minimized_sleep_ms);
    }
    call_step_note("game_leave_to_title_update");
    game_leave_to_title_update();
    if (main_loop_input_window()) {
        call_step_note("input_update");
        input_update();
    }
    // The UI system's pass (ui_system_update) joins here with the interface.
    call_step_note("ui_system_update");
    call_step_note("game_input_update");
    game_input_update();
    call_step_note("dialog_update");
    dialog_update();
    call_step_note("screen_fade_update");
    screen_fade_update();
    call_step_note("dof_update");
    dof_update();
    call_step_note("screen_effect_blend_update");
    screen_effect_blend_update();
    call_step_note("frame_timer_update");
    frame_timer_update(false, 0.0f, 0.0f, 0);
    call_step_note("profile_update");
    profile_update();
    call_step_note("io_threads_wake");
    io_threads_wake();
    call_step_note("game_state_process");
    if (game_state_process(0) != GAME_STATE_NONE) {
        call_step_note("run_frame");
        run_frame();
    }
    return game_state_get_current() != GAME_STATE_QUIT;
}

void main_loop_run()
{
    while (main_loop_pass()) {
    }
}

int32_t run_frame()
{
    call_step_note("render_wait_idle");
    render_wait_idle(g_resync);
    g_resync = false;
    call_step_note("frame_building_begin");
    frame_building_begin();
    // Back on the shared immediate state: the render thread is idle, so the
    // main thread may write render data directly until the hand-over.
    call_step_note("rl_set_thread_deferred");
    rl_set_thread_deferred(false);
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_DIRECT);
    call_step_note("rl_context_frame_update");
    rl_context_frame_update();
    call_step_note("display_apply_pending");
    display_apply_pending();
    if (os_quit_requested()) {
        call_step_note("game_request_quit");
        game_request_quit();
    }
    call_step_note("scene_ops_flush");
    scene_ops_flush();
    call_steps_run(k_frame_interface);
    call_step_note("game_state_process");
    game_state_process(1);
    if (g_first_frame) {
        call_step_note("render_clear_black");
        rl_take_immediate_context();
        render_clear_black();
        g_first_frame = false;
        rl_release_immediate_context();
    }
    call_step_note("vsync_update");
    vsync_update();
    const bool world_rendered = frame_world_rendered();
    g_render_thread.world.store(world_rendered ? 1 : 0, std::memory_order_relaxed);
    call_step_note("scene_params_update");
    scene_params_update();
    if (frame_world_enabled()) {
        call_steps_run(k_frame_world);
        call_step_note("scene_set_lod_focus");
        main_loop_lod_focus();
    }
    call_step_note("particle_renderables_prepare");
    particle_renderables_prepare();
    if (world_rendered) {
        call_step_note("scene_ops_defer");
        scene_ops_defer();
    }
    // From here the main thread records: its draws are queued for the
    // render thread's replay of this frame. Without a render thread (before
    // the boot starts it) nothing would take the frame: the main thread
    // keeps drawing directly and the frame is not handed over.
    const bool hand_over = frame_render_thread_running();
    rl_primitive_renderer* const primitives = hand_over ? rl_primitive_renderer::instance() : nullptr;
    if (hand_over) {
        call_step_note("rl_set_thread_deferred");
        rl_set_thread_deferred(true);
        rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_QUEUED);
        if (primitives != nullptr) {
            primitives->begin_frame();
        }
        call_step_note("frame_signal_ready");
        frame_signal_ready();
        frame_wait_taken();
        frame_clear_taken();
    }
    call_step_note("view_begin");
    view_begin();
    main_loop_state_frame();
    call_step_note("game_render_tasks_run");
    game_render_tasks_run();
    // The water's view constants need the view that view_begin set up.
    call_step_note("water_view_constants_update");
    water_view_constants_update();
    call_step_note("view_end");
    view_end();
    if (primitives != nullptr) {
        primitives->end_frame();
    }
    call_step_note("frame_world_rendered_set");
    frame_world_rendered_set(false);
    return 0;
}

uint32_t render_thread_main(void*)
{
    if (mempool* const scratch = memory_render_scratch_pool()) {
        thread_set_scratch_pool(scratch);
    }
    render_thread_init();
    rl_take_immediate_context();
    frame_render_done();
    frame_render_done();
    g_render_thread.started.exchange(1, std::memory_order_acq_rel);
    for (;;) {
        rl_release_immediate_context();
        frame_render_wait_ready(OS_WAIT_INFINITE);
        rl_take_immediate_context();
        if (g_render_thread.stop.load(std::memory_order_acquire) != 0) {
            break;
        }
        frame_render_taken();
        const int32_t frame = g_render_thread.frames.load(std::memory_order_relaxed);
        const bool world = g_render_thread.world.load(std::memory_order_relaxed) != 0;
        render_frame_begin(world);
        render_frame_draw(world);
        render_end_drawing();
        if (g_render_thread.hooks.after_drawing != nullptr) {
            g_render_thread.hooks.after_drawing(g_render_thread.hooks.context, frame);
        }
        if (g_render_thread.skip_present.exchange(0, std::memory_order_acq_rel) != 0) {
            g_render_thread.present_skipped.store(1, std::memory_order_release);
        } else {
            render_frame_end();
        }
        if (g_render_thread.hooks.after_frame_end != nullptr) {
            g_render_thread.hooks.after_frame_end(g_render_thread.hooks.context, frame);
        }
        g_render_thread.frames.fetch_add(1, std::memory_order_release);
        frame_render_done();
    }
    rl_release_immediate_context();
    render_thread_shutdown();
    g_render_thread.stopped.exchange(1, std::memory_order_acq_rel);
    return 0;
}

void start_render_thread()
{
    if (g_render_thread.started.load(std::memory_order_acquire) != 0) {
        return;
    }
    g_render_thread.stop.exchange(0, std::memory_order_acq_rel);
    g_render_thread.stopped.exchange(0, std::memory_order_acq_rel);
    g_render_thread.started.exchange(0, std::memory_order_acq_rel);
    g_render_thread.frames.store(0, std::memory_order_relaxed);
    scene_ops_set_main_thread();
    thread_table_init(nullptr, nullptr);
    g_render_thread.thread = thread_create(render_thread_main, nullptr, k_render_thread_role, k_render_thread_priority,
                                           "render_thread", k_render_thread_stack);
    if (g_render_thread.thread == THREAD_HANDLE_NONE) {
        return;  // the main thread keeps drawing nothing, as before the start
    }
    rl_release_immediate_context();
    frame_render_thread_set_running(true);
    while (g_render_thread.started.load(std::memory_order_acquire) == 0) {
        os_sleep(1);
    }
}

void render_thread_stop()
{
    if (g_render_thread.started.load(std::memory_order_acquire) == 0) {
        return;
    }
    rl_release_immediate_context();
    g_render_thread.stop.exchange(1, std::memory_order_acq_rel);
    frame_signal_ready();
    while (g_render_thread.stopped.load(std::memory_order_acquire) == 0) {
        os_sleep(1);
    }
    thread_wait(g_render_thread.thread);
    g_render_thread.thread = THREAD_HANDLE_NONE;
    frame_render_thread_set_running(false);
    g_render_thread.started.exchange(0, std::memory_order_acq_rel);
    // Nobody replays recorded draws any more: the main thread draws
    // directly again, with the scene operations it deferred run.
    rl_set_thread_deferred(false);
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_DIRECT);
    scene_ops_flush();
    rl_take_immediate_context();
}

bool render_thread_started()
{
    return g_render_thread.started.load(std::memory_order_acquire) != 0;
}

int32_t render_thread_frames_done()
{
    return g_render_thread.frames.load(std::memory_order_acquire);
}
