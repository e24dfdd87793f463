#include "game/gamewide/graphics_device.h"

#include <cmath>

#include "game/controls/cursor_capture.h"
#include "game/gamewide/game_draw.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/render_settings.h"
#include "game/gamewide/render_targets.h"
#include "game/interface/display_settings.h"
#include "lib/interfacelib/kael_screen.h"
#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_multi_mesh_settings.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_safe_frame.h"
#include "lib/render_lib/rl_startup.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib_pc/rl_display_modes.h"
#include "lib/render_lib_pc/rl_display_settings.h"
#include "platform/window/window.h"

namespace {

// Key codes (set 1) the listener and the keyboard callback look for.
constexpr int32_t k_key_escape = 1;
constexpr int32_t k_key_tab = 15;
constexpr int32_t k_key_return = 28;
constexpr int32_t k_key_left_ctrl = 29;
constexpr int32_t k_key_right_ctrl = 157;
constexpr int32_t k_key_delete = 211;
constexpr float k_safe_fraction = 0.9f;
constexpr int32_t k_present_setting = 8;

// The renderer's pool capacities the game runs with. A class the renderer
// does not have yet keeps its row here and is sized once it exists.
struct pool_capacity {
    const char* class_name;
    int32_t capacity;
};
constexpr pool_capacity k_pool_capacities[] = {
    {"rl_generic_mesh", 16384},
    {"rl_static_material", 36864},
    {"rl_dynamic_material", 5120},
    {"rl_material_map", 16384},
    {"rl_mesh_instance", 4096},
    {"rl_multi_mesh_instance", 9216},
    {"rl_light", 2000},
    {"rl_fp_kdtree", 258},
    {"rl_skin_instance", 576},
    {"rl_shape_occluder", 350},
    {"rl_tree_renderer_list", 1800},
    {"rl_zbias_decal", 20480},
    {"rl_tree_instance", 5000},
    {"rl_particle_emitter", 9000},
    {"rl_particle_system", 7000},
    {"rl_deformable_mesh_instance", 0},
    {"rl_generic_custom_light_volume", 512},
    {"rl_morph_instance", 300},
};
constexpr uint32_t k_multi_mesh_pass_masks[RL_MULTI_MESH_PASS_MASKS] = {2, 4, 8};

struct display_request {
    int32_t display = -1;
    int32_t mode = -1;
    uint8_t full_screen = 0;
    uint8_t second_flag = 0;
    bool pending = false;
    bool failed = false;
    bool minimize_pending = false;
    bool restore_to_fullscreen = false;
    bool window_active = false;
};

struct device_state {
    bool created = false;
    bool start_failed = false;
    bool hooks_added = false;
    rl_init_settings block;
    display_request request;
    int32_t safe_area[RENDER_SAFE_AREA_VALUES] = {};
    float safe_fraction = 0.9f;  // the last horizontal fraction handed on
    int last_vsync = -1;         // none applied yet
    bool ctrl_down = false;
    int32_t shadow_override = -1;
    int32_t shadow_request = 0;
    bool shadow_request_pending = false;
};

device_state g_device;

// The renderer may have chosen another size than the window's (a mode it
// verified against the display's list): the window takes the back buffer's
// size, as after a display-mode change. Nothing without a window.
void window_follow_back_buffer(int32_t width, int32_t height, bool full_screen, int32_t display)
{
    int32_t client_width = 0;
    int32_t client_height = 0;
    if (width < 1 || height < 1 || !os_window_client_size(&client_width, &client_height) ||
        (client_width == width && client_height == height)) {
        return;
    }
    os_window_set_client_size(width, height);
    if (!full_screen) {
        os_window_center_on_display(display);
    }
}

void set_aspect_from_back_buffer()
{
    int32_t w = 0;
    int32_t h = 0;
    if (rl_back_buffer_size(&w, &h) && h > 0) {
        render_set_aspect_ratio(float(w) / float(h));
    }
}

// The renderer's current mode: its output and index, whether it is shown
// full screen and the second display flag.
struct current_display {
    int32_t display = 0;
    int32_t mode = 0;
    uint8_t full_screen = 0;
    uint8_t second_flag = 0;
};

bool current_mode(current_display* out)
{
    rl_renderer* const renderer = rl_renderer::instance();
    if (renderer == nullptr) {
        return false;
    }
    renderer->get_current_display_mode(&out->display, &out->mode, &out->full_screen, &out->second_flag);
    return out->mode >= 0;
}

void request_current_with(bool full_screen)
{
    current_display current;
    if (!current_mode(&current)) {
        return;
    }
    display_request_mode(current.display, current.mode, full_screen ? 1 : 0, current.second_flag);
}

bool display_apply_mode(int32_t display, int32_t mode, uint8_t full_screen, uint8_t second_flag)
{
    rl_renderer* const renderer = rl_renderer::instance();
    if (renderer == nullptr) {
        return false;
    }
    // An index read earlier may be out of range by now: the request is
    // refused like a mode the renderer refuses.
    if (display < 0 || display >= renderer->get_output_count() || mode < 0 ||
        mode >= renderer->get_mode_count(display)) {
        return false;
    }
    rl_output_rect monitor{0, 0, 0, 0};
    rl_display_mode size{0, 0, 0, 0};
    renderer->get_output_rect(display, &monitor);
    renderer->get_display_mode(display, mode, &size);

    current_display current;
    if (current_mode(&current) && current.full_screen != 0 && full_screen == 0 && !rl_is_full_screen()) {
        rl_leave_full_screen();
    }
    if (!renderer->set_display_mode(display, mode, full_screen, second_flag)) {
        return false;
    }
    render_targets_clear_window_sized();
    const int32_t width = screen_get_width();
    const int32_t height = screen_get_height();
    if (rl_state_manager* const manager = rl_get_state_manager()) {
        const rl_rect whole{0, 0, width, height};
        manager->set_viewport(whole);
        manager->set_scissor_rect(whole);
    }
    if (full_screen == 0) {
        os_window_set_client_size(int32_t(size.width), int32_t(size.height));
        os_window_center_on_display(display);
    }
    if (!g_device.request.minimize_pending) {
        if (os_window_is_minimized()) {
            os_window_restore();
        } else if (os_window_is_hidden()) {
            os_window_show();
        }
    }
    if (height > 0) {
        render_set_aspect_ratio(float(width) / float(height));
    }
    kael_set_screen_size(width, height);
    ui_render_size_refresh();
    g_device.block.output_index = uint8_t(display);
    controls_release_cursor();
    if (g_device.request.minimize_pending) {
        os_window_minimize();
        g_device.request.minimize_pending = false;
        g_device.request.restore_to_fullscreen = true;
    }
    render_set_safe_area(k_safe_fraction, k_safe_fraction);
    return true;
}

void graphics_window_listener(const os_message& m)
{
    if (!g_device.created) {
        return;
    }
    display_request& r = g_device.request;
    switch (m.kind) {
        case os_message_kind::size:
            if (m.size_kind == os_size_kind::minimized) {
                controls_release_cursor();
            } else if (m.client_height > 0) {
                if (r.restore_to_fullscreen && !display_is_fullscreen()) {
                    r.restore_to_fullscreen = false;
                    if (!r.pending) {
                        request_current_with(true);
                    }
                }
                controls_release_cursor();
            }
            break;
        case os_message_kind::activate:
            if (m.active) {
                if (!r.window_active) {
                    controls_release_cursor();
                }
                r.window_active = true;
            } else {
                if (r.window_active) {
                    display_request_windowed();
                    controls_release_cursor();
                }
                r.window_active = false;
            }
            break;
        case os_message_kind::key_up:
            if (m.key_code == k_key_return && m.alt_down && r.window_active && !os_window_is_minimized()) {
                display_toggle_fullscreen();
            }
            break;
        default:
            break;
    }
}

// Keys the desktop uses to switch away: leaving full screen first, with a
// minimise to follow, keeps the desktop usable. The key is never swallowed.
int graphics_keyboard_callback(const os_message& m)
{
    if (m.key_code == k_key_left_ctrl || m.key_code == k_key_right_ctrl) {
        g_device.ctrl_down = m.kind == os_message_kind::key_down;
    }
    if (!g_device.created || g_device.request.pending || !display_is_fullscreen()) {
        return 0;
    }
    const bool alt_key =
        m.alt_down && (m.key_code == k_key_tab || m.key_code == k_key_escape || m.key_code == k_key_delete);
    const bool ctrl_escape = g_device.ctrl_down && m.key_code == k_key_escape;
    if (alt_key || ctrl_escape) {
        g_device.request.minimize_pending = true;
        display_request_windowed();
    }
    return 0;
}

void fill_safe_area_cache()
{
    constexpr rl_safe_frame_id primary = rl_safe_frame_id::primary;
    constexpr rl_safe_frame_id secondary = rl_safe_frame_id::secondary;
    int32_t* const c = g_device.safe_area;
    c[0] = rl_safe_frame_left(primary);
    c[1] = rl_safe_frame_top(primary);
    c[2] = rl_safe_frame_right_edge(primary);
    c[3] = rl_safe_frame_bottom_edge(primary);
    c[4] = rl_safe_frame_inner_width(primary);
    c[5] = rl_safe_frame_inner_height(primary);
    c[6] = rl_safe_frame_span_x(primary);
    c[7] = rl_safe_frame_span_y(primary);
    c[8] = rl_safe_frame_width(primary);
    c[9] = rl_safe_frame_height(primary);
    c[10] = rl_safe_frame_left(secondary);
    c[11] = rl_safe_frame_top(secondary);
    c[12] = rl_safe_frame_right_edge(secondary);
    c[13] = rl_safe_frame_bottom_edge(secondary);
    c[14] = rl_safe_frame_width(secondary);
    c[15] = rl_safe_frame_height(secondary);
}

}  // namespace

void graphics_device_failure_report()
{
    static bool told = false;
    if (!told) {
        told = true;
        os_message_box("Graphics Error", "Failed to create graphics device", os_message_box_buttons::yes_no_cancel);
    }
    game_request_quit();
}

bool graphics_device_create(const rl_init_settings& settings)
{
    if (g_device.created) {
        return true;
    }
    if (g_device.start_failed) {
        return false;
    }
    for (const pool_capacity& p : k_pool_capacities) {
        rl_factory_set_capacity(p.class_name, p.capacity);
    }
    multi_mesh_instance_settings& multi_mesh = multi_mesh_instance_settings_get();
    for (int32_t i = 0; i < RL_MULTI_MESH_PASS_MASKS; ++i) {
        multi_mesh.pass_masks[i] = k_multi_mesh_pass_masks[i];
    }

    rl_display_settings renderer_display;
    renderer_display.verify_resolution = display_settings_verify_resolution() ? 1 : 0;
    renderer_display.aniso_level = render_get_aniso_level();
    renderer_display.hdr_enabled = display_settings_hdr_enabled() ? 1 : 0;
    rl_display_settings_set(renderer_display);

    rl_init_settings& b = g_device.block;
    b = settings;
    b.shader_base_pool_size = GRAPHICS_RENDERER_MEMORY_A;
    b.shader_pool_size = GRAPHICS_RENDERER_MEMORY_B;
    b.second_display = 0;
    b.borderless = 0;
    rl_startup(b);
    if (!rl_is_started()) {
        g_device.start_failed = true;
        return false;
    }

    const int32_t width = screen_get_width();
    const int32_t height = screen_get_height();
    window_follow_back_buffer(width, height, b.full_screen != 0, b.output_index);
    set_aspect_from_back_buffer();
    kael_set_screen_size(width, height);
    game_dynamic_buffers_create();

    g_device.request.window_active = os_window_is_active();
    if (!g_device.hooks_added) {
        g_device.hooks_added = true;
        os_add_window_listener(graphics_window_listener);
        os_add_keyboard_hook(graphics_keyboard_callback);
    }
    controls_release_cursor();
    if (!g_device.request.pending && display_is_fullscreen() && !rl_is_full_screen()) {
        display_toggle_fullscreen();
    }
    g_device.created = true;
    return true;
}

void graphics_device_shutdown()
{
    game_dynamic_buffers_release();
    const bool hooks_added = g_device.hooks_added;
    g_device = device_state{};
    g_device.hooks_added = hooks_added;
}

bool graphics_device_exists()
{
    return g_device.created;
}

void screen_get_size(int32_t* width, int32_t* height)
{
    if (!rl_back_buffer_size(width, height)) {
        *width = 0;
        *height = 0;
    }
}

int32_t screen_get_width()
{
    int32_t width = 0;
    int32_t height = 0;
    screen_get_size(&width, &height);
    return width;
}

int32_t screen_get_height()
{
    int32_t width = 0;
    int32_t height = 0;
    screen_get_size(&width, &height);
    return height;
}

bool screen_is_wide()
{
    const int32_t h = screen_get_height();
    return h > 0 && float(screen_get_width()) / float(h) >= 1.5f;
}

float render_safe_area_horizontal(float horizontal, int32_t aspect_class, int32_t width, int32_t height)
{
    if (aspect_class == 2 || aspect_class == 3) {
        return horizontal / 3.0f;
    }
    if (aspect_class == -1) {
        return horizontal;
    }
    if (height <= 0 || width <= 0) {
        return g_device.safe_fraction;
    }
    return horizontal / (float(width) / (float(height) * 16.0f / 9.0f));
}

void render_set_safe_area(float horizontal, float vertical)
{
    const float h =
        render_safe_area_horizontal(horizontal, kael_get_aspect_class(), screen_get_width(), screen_get_height());
    g_device.safe_fraction = h;
    rl_safe_frame_set(rl_safe_frame_id::primary, h, vertical);
    rl_safe_frame_set(rl_safe_frame_id::secondary, h, vertical);
    fill_safe_area_cache();
}

int32_t render_safe_area_value(int32_t index)
{
    return index >= 0 && index < RENDER_SAFE_AREA_VALUES ? g_device.safe_area[index] : 0;
}

void display_request_mode(int32_t display, int32_t mode, uint8_t full_screen, uint8_t second_flag)
{
    display_request& r = g_device.request;
    r.display = display;
    r.mode = mode;
    r.full_screen = full_screen;
    r.second_flag = second_flag;
    r.pending = true;
    r.failed = false;
}

void display_toggle_fullscreen()
{
    if (!g_device.request.pending) {
        request_current_with(!display_is_fullscreen());
    }
}

void display_request_windowed()
{
    if (!g_device.request.pending) {
        request_current_with(false);
    }
}

void display_apply_pending()
{
    display_request& r = g_device.request;
    if (!r.pending) {
        return;
    }
    current_display current;
    const bool has_current = current_mode(&current);
    if (r.mode != -1 && !display_apply_mode(r.display, r.mode, r.full_screen, r.second_flag)) {
        if (has_current) {
            display_apply_mode(current.display, current.mode, current.full_screen, current.second_flag);
        }
        r.failed = true;
    }
    r.pending = false;
    r.display = -1;
    r.mode = -1;
}

bool display_is_change_pending()
{
    return g_device.request.pending;
}

bool display_request_failed()
{
    return g_device.request.failed;
}

bool display_minimize_pending()
{
    return g_device.request.minimize_pending;
}

bool display_restore_to_fullscreen()
{
    return g_device.request.restore_to_fullscreen;
}

bool display_is_fullscreen()
{
    current_display current;
    return current_mode(&current) && current.full_screen != 0;
}

int32_t display_refresh_rounded(uint32_t numerator, uint32_t denominator)
{
    return denominator != 0 ? int32_t(std::lround(double(numerator) / double(denominator))) : 0;
}

void display_get_current(int32_t* display, int32_t* width, int32_t* height, int32_t* refresh, bool* full_screen,
                         uint8_t* second_flag)
{
    current_display current;
    const bool has_current = current_mode(&current);
    *display = current.display;
    if (!has_current) {
        *width = screen_get_width();
        *height = screen_get_height();
        *refresh = 60;
        *full_screen = false;
        *second_flag = 0;
        return;
    }
    rl_display_mode m{uint32_t(screen_get_width()), uint32_t(screen_get_height()), 0, 0};
    rl_renderer::instance()->get_display_mode(current.display, current.mode, &m);
    *width = int32_t(m.width);
    *height = int32_t(m.height);
    *refresh = display_refresh_rounded(m.refresh_numerator, m.refresh_denominator);
    *full_screen = current.full_screen != 0;
    *second_flag = current.second_flag;
}

void display_get_mode_info(int32_t display, int32_t mode, int32_t* width, int32_t* height, int32_t* refresh)
{
    rl_renderer* const renderer = rl_renderer::instance();
    if (mode < 0 || renderer == nullptr) {
        *width = screen_get_width();
        *height = screen_get_height();
        *refresh = 0;
        return;
    }
    rl_display_mode m{uint32_t(screen_get_width()), uint32_t(screen_get_height()), 0, 0};
    renderer->get_display_mode(display, mode, &m);
    *width = int32_t(m.width);
    *height = int32_t(m.height);
    *refresh = m.refresh_denominator != 0 ? int32_t(m.refresh_numerator / m.refresh_denominator) : 0;
}

int32_t display_get_count()
{
    rl_renderer* const renderer = rl_renderer::instance();
    return renderer != nullptr ? renderer->get_output_count() : 0;
}

int32_t display_get_mode_count(int32_t display)
{
    rl_renderer* const renderer = rl_renderer::instance();
    return renderer != nullptr ? renderer->get_mode_count(display) : 0;
}

void display_get_current_raw(int32_t* display, int32_t* mode, uint8_t* full_screen, uint8_t* second_flag)
{
    *display = 0;
    *mode = -1;
    *full_screen = 0;
    *second_flag = 0;
    if (rl_renderer* const renderer = rl_renderer::instance()) {
        renderer->get_current_display_mode(display, mode, full_screen, second_flag);
    }
}

void vsync_update()
{
    const int wanted = render_get_vsync(render_get_vsync_context()) ? 1 : 0;
    if (wanted != g_device.last_vsync) {
        rl_state_set_vsync(wanted != 0);
        rl_state_set_present_setting(k_present_setting);
        g_device.last_vsync = wanted;
    }
    rl_state_set_present_setting(k_present_setting);
    rl_state_set_present_flag(0);
}

void render_shadow_map_size_update()
{
    int32_t wanted = 0;
    if (g_device.shadow_override >= 1) {
        wanted = g_device.shadow_override;
    } else {
        const uint8_t detail = render_get_shadow_detail();
        if (detail < 1 || detail > 3) {
            return;
        }
        wanted = 1024 << (detail - 1);
    }
    rl_renderer* const renderer = rl_renderer::instance();
    if (renderer != nullptr && wanted != renderer->get_shadow_map_size()) {
        g_device.shadow_request = wanted;
        g_device.shadow_request_pending = true;
    }
}

bool render_shadow_map_size_take_request(int32_t* size)
{
    if (!g_device.shadow_request_pending) {
        return false;
    }
    *size = g_device.shadow_request;
    g_device.shadow_request_pending = false;
    return true;
}

void render_set_shadow_map_size_override(int32_t size)
{
    g_device.shadow_override = size;
}
