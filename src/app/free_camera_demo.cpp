#include "app/free_camera_demo.h"

#include <string>

#include "game/camera/game_camera.h"
#include "game/gamewide/game_draw.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/render_settings.h"
#include "game/gamewide/render_thread_harness.h"
#include "game/interface/display_settings.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/input/free_camera.h"
#include "lib/jolib/input/keyboard.h"
#include "lib/jolib/input/mouse.h"
#include "lib/jolib/input/pad_input.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_draw.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_startup.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_peg_texture.h"
#include "platform/window/window.h"

namespace {

constexpr int32_t k_width = 1280;
constexpr int32_t k_height = 720;
constexpr uint64_t k_renderer_memory = 64ull << 20;
constexpr uint64_t k_page_bytes = 128;
constexpr float k_fov = 58.7f;  // vertical degrees: 90 across at 16:9
constexpr float k_near = 0.1f;
constexpr float k_far = 1000.0f;
constexpr uint32_t k_sky = 0x0010141C;
constexpr uint32_t k_grid = 0x00505A64;
constexpr uint32_t k_x_axis = 0x00D04040;
constexpr uint32_t k_z_axis = 0x004060D0;
constexpr uint32_t k_marker = 0x00E0C040;
constexpr uint32_t k_text = 0x00F0F0F0;
// Primitive state words: depth-tested lines without culling; text blended
// by its glyphs' alpha over everything.
constexpr uint32_t k_lines_word = 4u << 8;
constexpr uint32_t k_text_word = 5u;
constexpr uint32_t k_plain_word = 0u;

void set_colour(rl_draw* draw, uint32_t rgb)
{
    rl_set_draw_color(draw, float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
                      float(rgb & 0xFF) / 255.0f, 1.0f);
}

void draw_grid(rl_draw* draw)
{
    constexpr float k_extent = 200.0f;
    constexpr float k_step = 10.0f;
    rl_draw_begin_lines_3d(draw, &k_lines_word);
    for (float v = -k_extent; v <= k_extent; v += k_step) {
        const bool axis = v == 0.0f;
        set_colour(draw, axis ? k_z_axis : k_grid);
        rl_draw_add_line_3d(draw, {v, 0, -k_extent}, {v, 0, k_extent});
        set_colour(draw, axis ? k_x_axis : k_grid);
        rl_draw_add_line_3d(draw, {-k_extent, 0, v}, {k_extent, 0, v});
    }
    // Posts every 50 units, so that height and distance read at a glance.
    set_colour(draw, k_marker);
    for (float x = -100.0f; x <= 100.0f; x += 50.0f) {
        for (float z = -100.0f; z <= 100.0f; z += 50.0f) {
            rl_draw_add_line_3d(draw, {x, 0, z}, {x, 8, z});
        }
    }
    rl_draw_end_batch(draw);
}

// The renderer of the view: started on the window platform with the
// window's size (until the game's display set-up starts it).
struct view_renderer {
    void* block = nullptr;
    page_mempool allocator;
    int32_t font_bitmap = -1;  // whose textures the view made
    int32_t static_bitmap = -1;
    std::string shaders;

    bool start(const free_camera_demo_options& options)
    {
        block = heap_alloc_locked(k_renderer_memory, 256);
        if (block == nullptr) {
            return false;
        }
        page_mempool_init(&allocator, block, k_renderer_memory, k_page_bytes, "renderer", 16, 0);
        const char* const content_folder = options.content_folder;
        shaders = std::string(content_folder != nullptr ? content_folder : ".") + "/shaders";
        // Without display settings: a window of exactly 1280 x 720.
        display_settings settings;
        if (options.display != nullptr) {
            settings = *options.display;
        } else {
            const char k_window[] =
                "ResolutionWidth = 1280\nResolutionHeight = 720\nFullscreen = false\n"
                "VerifyResolution = false\nPreset = 2\n";
            display_ini_parse(k_window, sizeof k_window - 1, display_ini_machine{}, &settings);
        }
        render_settings_push_startup(settings);
        graphics_device_params params;
        params.width = settings.width;
        params.height = settings.height;
        params.full_screen = settings.full_screen;
        params.vsync = settings.vsync;
        params.display_index = uint8_t(settings.display_index);
        params.aspect_ratio =
            settings.width >= 1 && settings.height >= 1 ? float(settings.width) / float(settings.height) : 16.0f / 9.0f;
        params.page_pool = &allocator;
        params.material_pool = &allocator;
        params.instance_data_pool = &allocator;
        params.shader_folder = shaders.c_str();
        rl_gpu_platform_set(options.platform);  // null: the renderer makes the window platform
        if (!graphics_device_create(params)) {
            return false;
        }
        if (!game_scene_create()) {
            return false;
        }
        scene_set_near_clip(k_near);
        scene_set_far_clip(k_far);
        // The scene's intermediate image is cleared to the renderer's clear
        // colour: the sky behind the grid.
        rl_generic_renderer* const renderer = rl_generic_renderer_get();
        renderer->clear_color[0] = float((k_sky >> 16) & 0xFF) / 255.0f;
        renderer->clear_color[1] = float((k_sky >> 8) & 0xFF) / 255.0f;
        renderer->clear_color[2] = float(k_sky & 0xFF) / 255.0f;
        renderer->clear_color[3] = 1.0f;
        // The bitmaps shown before the renderer ran get their textures now.
        const font* const f = font_get(FONT_DEFAULT);
        font_bitmap = give_texture(f != nullptr ? f->bitmap_handle : -1);
        static_bitmap = give_texture(bmpman_get_handle("misc-static.tga"));
        return true;
    }

    // The bitmap's texture when it has none yet; the handle when this made
    // it (to release it at the end), else -1.
    static int32_t give_texture(int32_t handle)
    {
        peg_entry* const entry = handle >= 0 ? bmpman_get_entry(handle) : nullptr;
        if (entry != nullptr && rl_peg_texture_handle(entry) == RL_INVALID_TEXTURE &&
            rl_peg_texture_create(entry) != RL_INVALID_TEXTURE) {
            return handle;
        }
        return -1;
    }

    void stop()
    {
        for (const int32_t handle : {font_bitmap, static_bitmap}) {
            if (peg_entry* const entry = handle >= 0 ? bmpman_get_entry(handle) : nullptr) {
                rl_peg_texture_release(entry);
            }
        }
        render_harness_stop();
        game_scene_destroy();
        graphics_device_shutdown();
        rl_shutdown();
        if (block != nullptr) {
            heap_free_locked(block);
        }
    }

    // The 2D layer through the game's draw API: a panel behind the text line,
    // a filled rectangle and the start-up bitmap turning.
    void draw_overlay(int32_t n)
    {
        draw_set_color_components(0, 0, 0, 160);
        draw_rect(int32_t(FREE_CAMERA_DEMO_TEXT_X) - 8, int32_t(FREE_CAMERA_DEMO_TEXT_Y) - 6, 580, 22, k_text_word);
        draw_set_color_components(0xF0, 0xF0, 0xF0, 255);
        draw_string(int32_t(FREE_CAMERA_DEMO_TEXT_X), int32_t(FREE_CAMERA_DEMO_TEXT_Y), free_camera_demo_text,
                    FONT_DEFAULT, k_text_word);
        draw_set_color_components(0xE0, 0xC0, 0x40, 255);
        draw_rect(screen_get_width() - 120, 24, 40, 40, k_plain_word);
        const int32_t bitmap = bmpman_get_handle("misc-static.tga");
        if (bitmap >= 0) {
            draw_set_color_components(255, 255, 255, 255);
            draw_bitmap_quad(bitmap, float(screen_get_width() - 40), 44.0f, 48.0f, 32.0f, 0.0f, 0.0f, 8.0f, 8.0f, false,
                             false, float(n) * 0.05f, k_plain_word);
        }
    }

    // The main thread's 2D and debug content of a frame, recorded after the
    // hand-over and replayed by the render thread: the grid seen through the
    // view camera and the overlay.
    void record_frame()
    {
        rl_state_manager_set_object_transform(rl_get_state_manager(), rl_identity_transform);
        draw_grid(rl_draw::instance());
        draw_overlay(recorded);
        ++recorded;
    }

    static void record(void* self) { static_cast<view_renderer*>(self)->record_frame(); }

    int32_t recorded = 0;
};

}  // namespace

const char* const free_camera_demo_text = "Skyline: fly with W A S D, hold the right mouse button to look around";

int free_camera_demo_run(const free_camera_demo_options& options, int32_t* frames_run)
{
    os_window_setup(u"KMDOX", u"Skyline", k_width, k_height, false, false);
    os_disable_sticky_keys();
    os_suppress_screensaver();
    // The renderer makes the window with its swap chain.
    view_renderer view;
    if (!view.start(options)) {
        // The device failed: the player is told once, and the program ends
        // normally whatever the answer.
        const bool device_failed = !graphics_device_exists();
        view.stop();
        os_restore_screensaver();
        os_restore_sticky_keys();
        os_destroy_window();
        if (device_failed) {
            os_message_box("Graphics Error", "Failed to create graphics device", os_message_box_buttons::yes_no_cancel);
            return 0;
        }
        return 1;
    }
    const int32_t max_frames = options.max_frames;
    keyboard_init();
    mouse_init();
    mouse_register_raw_input();
    input_init();
    frame_timer_reset();
    // A render thread draws each frame the loop hands over; the device
    // stays with the main thread, which stops the render thread first.
    render_harness_options harness;
    harness.after_drawing = options.after_draw;
    harness.context = options.context;
    harness.step_frame_timer = false;
    render_harness_start(harness);
    frame_timer_set_clamp(1.0f / 120.0f, 0.05f);
    free_camera_init(10.0f, 1.0f, 0.1f, 0.1f);
    free_camera_level_on();

    vector3 eye{0.0f, 6.0f, -60.0f};
    matrix33 frame{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    int32_t frames = 0;
    bool looking = false;
    while (max_frames <= 0 || frames < max_frames) {
        pump_messages();
        if (os_quit_requested()) {
            break;
        }
        // Display-mode changes and the vsync choice wait for the render
        // thread to finish the frame it draws.
        render_harness_between_frames();
        display_apply_pending();
        vsync_update();
        frame_timer_update(false, 0.0f, 0.0f, 0);
        const bool live = os_window_is_active() && !os_window_is_minimized();
        if (live) {
            input_update();
            keyboard_update();
            mouse_update();
        }

        // The right button turns the mouse into a look control: the cursor
        // hides and stays in the middle while it is held.
        const bool look = live && mouse_button_down(2);
        if (look != looking) {
            looking = look;
            mouse_set_recentre(look);
            look ? os_cursor_hide() : os_cursor_show();
        }
        look ? free_camera_mouse_on() : free_camera_mouse_off();
        free_camera_update(&eye, &frame, frame_timer().frame_time, 0, 1);
        mouse_clear_edges();

        game_camera_view_set(frame, eye, k_fov);
        render_harness_frame(view_renderer::record, &view);
        ++frames;
    }
    if (frames_run != nullptr) {
        *frames_run = frames;
    }
    render_harness_stop();
    input_shutdown();
    view.stop();
    os_restore_screensaver();
    os_restore_sticky_keys();
    os_destroy_window();
    return 0;
}
