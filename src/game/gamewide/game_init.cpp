#include "game/gamewide/game_init.h"

#include "game/audio/game_audio.h"
#include "game/gamewide/boot_state.h"
#include "game/gamewide/content_packages.h"
#include "game/gamewide/core_pools.h"
#include "game/gamewide/game_draw.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/game_stream_types.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/named_pools.h"
#include "game/gamewide/packfile_table.h"
#include "game/gamewide/render_settings.h"
#include "game/interface/display_settings.h"
#include "game/interface/localization/localization.h"
#include "game/interface/video_sound.h"
#include "game/interface/video_state.h"
#include "game/multi/multi_core/multi_core.h"
#include "game/multi/multi_core/multi_online.h"
#include "game/multi/multi_core/multi_packet.h"
#include "game/multi/multi_game/multi_game_packets.h"
#include "game/physics/physics_step.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/cfile/asset_cache.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/io_async.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/input/keyboard.h"
#include "lib/jolib/input/mouse.h"
#include "lib/jolib/input/pad_input.h"
#include "lib/jolib/parse/xml.h"
#include "lib/jolib/parse/xml_table.h"
#include "lib/jolib/stream2/stream2_container.h"
#include "lib/jolib/util/console/console.h"
#include "lib/jolib/util/console/program_options.h"
#include "lib/jolib/util/debug/call_steps.h"
#include "lib/jolib/util/debug/debug_output.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/jolib/util/memory/virtual_mempool.h"
#include "lib/jolib/util/start/jolib.h"
#include "lib/jolib/util/threads/thread.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "lib/jolib/util/time/os_timer.h"
#include "lib/render_lib_pc/rl_peg_texture.h"
#include "platform/window/window.h"

namespace {

constexpr uint64_t k_init_mib = 1024 * 1024;
constexpr uint16_t k_icon_id = 101;
constexpr float k_physics_step = 1.0f / 30.0f;
constexpr float k_safe_area = 0.9f;
constexpr uint64_t k_xml_startup_bytes = 16 * k_init_mib;
constexpr int32_t k_bitmap_capacity = 32768;
constexpr uint32_t k_io_requests = 3072;  // 8,192 without packfiles; this program uses them
constexpr float k_frame_time_min = 1.0f / 120.0f;
constexpr float k_frame_time_max = 0.05f;
// The window's size while the start-up values give none.
constexpr int32_t k_window_width = 1280;
constexpr int32_t k_window_height = 720;

// The two pools that exist before the main initialisation: the core
// library's default pool and the XML parser's scratch.
virtual_mempool& game_init_jolib_temp()
{
    static virtual_mempool pool(common_page_pool(), "jolib temp", 12 * k_init_mib, VIRTUAL_POOL_PAGE, 16, false);
    return pool;
}

virtual_mempool& game_init_xml_parse()
{
    static virtual_mempool pool(common_page_pool(), "xml parse", 2 * k_init_mib, VIRTUAL_POOL_PAGE, 16, false);
    return pool;
}

display_settings g_display;
game_startup_display g_startup;
bool g_wide_screen = true;
pregame_pool* g_xml_startup = nullptr;

bool game_init_option(const cmdline_option& option)
{
    return (option.flags & CMDLINE_PRESENT) != 0;
}

bool game_init_quit_check()
{
    call_step_note("game_quit_requested");
    return game_quit_requested();
}

void game_init_pulse()
{
    call_step_note("loading_pulse");
    loading_pulse();
}

void game_init_silent_stream_error(const char*) {}

// The graphics device could not be made: told once, whatever the answer,
// then the orderly shutdown.
void game_init_device_failed()
{
    debug_error(false, "game", "Failed to create graphics device");
    graphics_device_failure_report();  // the box once, then the quit
}

}  // namespace

game_startup_display game_startup_display_from(const display_settings& settings)
{
    game_startup_display d;
    d.width = settings.width;
    d.height = settings.height;
    d.wide_screen = g_wide_screen;
    // The first resolution option given wins, in this order.
    if (game_init_option(cmdline_opt_720p)) {
        d.width = 1280;
        d.height = 720;
    } else if (game_init_option(cmdline_opt_1080p)) {
        d.width = 1920;
        d.height = 1080;
    } else if (game_init_option(cmdline_opt_640p)) {
        d.width = 960;
        d.height = 640;
    } else if (game_init_option(cmdline_opt_480p)) {
        d.width = 640;
        d.height = 480;
        d.wide_screen = false;
    }
    d.full_screen = game_init_option(cmdline_opt_fullscreen) || settings.full_screen != 0;
    d.display_index = settings.display_index;
    if (game_init_option(cmdline_opt_widescreen)) {
        d.aspect_ratio = 16.0f / 9.0f;
        d.wide_screen = true;
    } else if (d.width > 0 && d.height > 0) {
        d.aspect_ratio = static_cast<float>(d.width) / static_cast<float>(d.height);
    }
    return d;
}

bool game_window_create(const game_startup_display& display)
{
    const bool sized = display.width >= 1 && display.height >= 1;
    return os_create_window(sized ? display.width : k_window_width, sized ? display.height : k_window_height,
                            display.full_screen, false, display.display_index);
}

rl_init_settings game_device_settings(const game_startup_display& display)
{
    rl_init_settings settings;
    // A size below 1 is "not given": 0 lets the renderer's mode choice pick.
    settings.width = uint32_t(display.width >= 1 ? display.width : 0);
    settings.height = uint32_t(display.height >= 1 ? display.height : 0);
    settings.full_screen = display.full_screen ? 1 : 0;
    settings.output_index = static_cast<uint8_t>(display.display_index);
    settings.aspect_ratio = display.aspect_ratio;
    return settings;
}

bool game_wide_screen()
{
    return g_wide_screen;
}

pregame_pool* game_xml_startup_pool()
{
    return g_xml_startup;
}

void game_xml_startup_release()
{
    xml_table_set_default_allocator(nullptr);
    xml_set_allocator(&game_init_xml_parse());
    if (g_xml_startup != nullptr) {
        pregame_memory_unlock(g_xml_startup);
        g_xml_startup = nullptr;
    }
}

void game_init()
{
    // The online login record from the launcher's options or the
    // environment; every copy is wiped once handed on.
    call_step_note("online_login_set");
    multi_online_credentials_from_launcher(&cmdline_opt_auth_login, &cmdline_opt_auth_password, &cmdline_opt_auth_type);
    call_step_note("os_timer_init");
    os_timer_init();
    call_step_note("memory_create_core_pools");
    memory_create_core_pools();
    call_step_note("display_ini_read");
    display_ini_read(&g_display);
    call_step_note("resolution_options");
    g_startup = game_startup_display_from(g_display);
    g_wide_screen = g_startup.wide_screen;
    call_step_note("render_set_aspect_ratio");
    render_set_aspect_ratio(g_startup.aspect_ratio);
    call_step_note("jolib_init");
    jolib_settings settings;
    jolib_settings_default(&settings);
    settings.flags |= JOLIB_FLAG_KEYBOARD | JOLIB_FLAG_MOUSE;
    jolib_init("jolib", memory_jolib_pool(), false, &settings, nullptr, nullptr, nullptr);
    jolib_set_default_pool(&game_init_jolib_temp());
    xml_table_set_pool_manager(common_page_pool());
    if (game_init_quit_check()) {
        return;
    }

    // Packfile 0 first, then the loose files on disk, then packfile 6.
    call_step_note("cfile_add_search_path");
    cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false);
    cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_MEMORY, false);
    cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, true);
    call_step_note("cfile_init");
    static const packfile_settings packfiles;
    if (!cfile_init(nullptr, &packfiles)) {
        // Without a file system the boot would run with no files at all.
        debug_error(false, "game", "The file system could not be started");
        game_request_quit();
        return;
    }
    call_step_note("install_progress_init");
    install_progress_init();
    call_step_note("packfile_table_mount_startup");
    packfile_table_mount_startup();
    if (game_init_quit_check()) {
        return;
    }

    call_step_note("xml_set_allocator");
    xml_set_allocator(&game_init_xml_parse());
    call_step_note("thread_set_scratch_pool");
    if (mempool* const scratch = memory_sim_scratch_pool()) {
        thread_set_scratch_pool(scratch);
    }
    call_step_note("os_window_setup");
    // One instance at a time: a second start brings the first window to the
    // front and ends here.
    os_window_setup(u"KMDOX", u"Skyline", false, false);
    os_set_icon_id(k_icon_id);
    call_step_note("render_settings_push_startup");
    render_settings_push_startup(g_display);
    call_step_note("graphics_device_create");
    rl_init_settings device = game_device_settings(g_startup);
    device.allocator = memory_renderlib_heap();
    device.material_allocator = memory_renderlib_dynamic_materials();
    device.instance_data_allocator = memory_renderlib_material_block_map();
    // The window first, from the same values: the renderer's swap chain
    // presents into it.
    device.window = game_window_create(g_startup) ? os_get_main_window() : nullptr;
    if (device.window == nullptr || device.allocator == nullptr || !graphics_device_create(device)) {
        game_init_device_failed();
    }
    if (game_init_quit_check()) {
        return;
    }

    call_step_note("physics_set_step");
    physics_set_step(k_physics_step);
    call_step_note("render_set_safe_area");
    render_set_safe_area(k_safe_area, k_safe_area);
    game_init_pulse();
    call_step_note("console_init");
    console_draw_record draw;
    draw.draw_rect = console_draw_rect_callback;
    draw.draw_text = console_draw_text_callback;
    draw.screen_size = screen_get_size;
    console_init(&draw);
    call_step_note("memory_create_game_pools");
    memory_create_game_pools(memory_permanent_pool());
    game_init_pulse();
    call_step_note("pregame_memory_lock");
    g_xml_startup = pregame_memory_lock(k_xml_startup_bytes, 0, "xml startup pool");
    if (g_xml_startup != nullptr) {
        xml_set_allocator(g_xml_startup);
        xml_table_set_default_allocator(g_xml_startup);
    }
    game_init_pulse();
    call_step_note("bmpman_init");
    v_allocator* const textures = game_pool_find("perm texture");
    const bmpman_hooks hooks = rl_peg_texture_hooks();
    // The start-up bitmap is also the placeholder every unknown name shows.
    const bool started =
        bmpman_init("startup", "misc-static.tga", textures != nullptr ? textures : memory_permanent_pool(),
                    k_bitmap_capacity, &hooks);
    const int32_t placeholder = started ? bmpman_find_handle("misc-static.tga") : BMPMAN_NO_HANDLE;
    if (placeholder < 0 || bmpman_get_entry(placeholder) == nullptr) {
        debug_error(false, "game", "The start-up bitmaps (startup.cpeg_pc) could not be loaded");
        game_request_quit();
        return;
    }
    call_step_note("frame_timer_reset");
    frame_timer_reset();
    frame_timer_set_clamp(k_frame_time_min, k_frame_time_max);
    call_step_note("input_init");
    input_init();
    keyboard_init();
    mouse_init();
    mouse_register_raw_input();
    game_init_pulse();
    if (const char* const language = cmdline_option_value(&cmdline_opt_localize_language, 0)) {
        call_step_note("localization_set_language");
        localization_set_language(language);
    }
    if (game_init_quit_check()) {
        return;
    }

    call_step_note("multi_core_start");
    multi_core_start();
    multi_packet_table_clear();
    multi_core_register_packets();
    multi_game_register_packets();
    if (game_init_quit_check()) {
        return;
    }
    game_init_pulse();
    call_step_note("content_packages_init");
    content_packages_init(memory_sim_scratch_pool());
    if (game_init_quit_check()) {
        return;
    }
    game_init_pulse();
    call_step_note("game_state_reset");
    game_state_reset();
    game_state_register(GAME_STATE_QUIT, game_state_callbacks{}, false);
    call_step_note("io_system_start");
    io_system_start(memory_permanent_pool(), k_io_requests);
    call_step_note("stream2_init");
    stream2_init_params stream;
    stream.permanent = memory_permanent_pool();
    stream.pool_manager = common_page_pool();
    stream.error_hook = game_init_silent_stream_error;
    stream2_init(&stream);
    game_init_pulse();
    call_step_note("game_stream_types_register");
    game_stream_container_types_register(memory_permanent_pool());
    game_stream_prim_types_register(memory_permanent_pool(), 0);
    game_init_pulse();
    call_step_note("game_audio_init");
    game_audio_init();
    call_step_note("video_set_sound_system");
    video_set_sound_system();
    call_step_note("video_state_register");
    video_state_register();
    game_init_pulse();
}
