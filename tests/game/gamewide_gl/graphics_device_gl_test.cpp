// The graphics device with its window on the GL backend (under Xvfb when
// there is no display), its techniques from the build's shaders archive:
// display.ini read from the working folder, full screen toggled by request,
// by Alt+Enter and by Alt+Tab with the restore after it; and the draw API's
// pixels read back from a frame recorded in queued mode and replayed.
// Without a window or a GL context the tests are skipped (and fail under CI).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "content_write/vf3_write.h"
#include "game/gamewide/font_slots.h"
#include "game/gamewide/game_draw.h"
#include "game/gamewide/game_init.h"
#include "game/gamewide/game_render_tasks.h"
#include "game/gamewide/game_scene.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/main_loop.h"
#include "game/gamewide/named_pools.h"
#include "game/gamewide/packfile_table.h"
#include "game/gamewide/render_settings.h"
#include "game/interface/display_settings.h"
#include "game/interface/localization/localization.h"
#include "game/interface/title_state.h"
#include "lib/interfacelib/kael_screen.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/cfile/packfile.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/util/console/console.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/jolib/util/memory/page_mempool.h"
#include "lib/render_lib/rl_primitive_renderer.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_startup.h"
#include "lib/render_lib_pc/rl_display_modes.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_peg_texture.h"
#include "platform/window/window.h"
#include "support/texture_read_back.h"

namespace {

constexpr uint32_t k_usage_return = 40;
constexpr uint32_t k_usage_tab = 43;

// A temporary working folder with a display.ini, the file layer on the
// build's content, the bitmap manager with the renderer's hooks, and the
// renderer's pools; the device made from what display.ini says.
class graphics_device_gl : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("skyline_graphics_device_gl_" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(folder);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        std::ofstream(folder / "display.ini") << display_ini;
        static const packfile_settings archives;
        ASSERT_TRUE(cfile_init(nullptr, &archives));
        cfile_clear_search_paths();
        ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false));
        ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_PACKFILE, CFILE_PATH_DISK, true));
        cfile_set_content_root(SKYLINE_CONTENT_DIR);
        // The renderer takes its techniques from the shaders archive, as
        // the game's start-up mounts it.
        ASSERT_TRUE(packfile_table_mount_startup());
        bitmap_block.resize(8 << 20);
        bitmap_pool.init(bitmap_block.data(), bitmap_block.size(), "device gl bitmaps", 16, 0);
        const bmpman_hooks hooks = rl_peg_texture_hooks();
        ASSERT_TRUE(bmpman_init(nullptr, nullptr, &bitmap_pool, 64, &hooks));
        renderer_block = heap_alloc_locked(k_renderer_bytes, 256);
        page_mempool_init(&renderer_pool, renderer_block, k_renderer_bytes, 128, "device gl renderer", 16, 0);

        os_window_setup(u"SkylineDeviceGlTest", u"graphics device test", false, true);
        display_ini_read(&settings);
        render_settings_push_startup(settings);
        // As the main initialisation: the window from the start-up values,
        // then the device on it.
        const game_startup_display display = game_startup_display_from(settings);
        rl_init_settings p = game_device_settings(display);
        p.allocator = &renderer_pool;
        p.material_allocator = &renderer_pool;
        p.instance_data_allocator = &renderer_pool;
        p.window = game_window_create(display) ? os_get_main_window() : nullptr;
        rl_gpu_platform_set(nullptr);
        if (!graphics_device_create(p)) {
            skipped = "no window with an OpenGL 4.5 context";
            if (std::getenv("CI") != nullptr) {
                ADD_FAILURE() << skipped;
            }
        }
    }

    void TearDown() override
    {
        font_unload_all();
        bmpman_shutdown();
        graphics_device_shutdown();
        rl_shutdown();
        os_destroy_window();
        heap_free_locked(renderer_block);
        cfile_set_content_root(nullptr);
        cfile_clear_search_paths();
        cfile_shutdown();
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    static void toggle_and_apply()
    {
        display_toggle_fullscreen();
        display_apply_pending();
    }

    static constexpr uint64_t k_renderer_bytes = 96ull << 20;
    std::filesystem::path folder;
    std::filesystem::path previous;
    std::vector<uint8_t> bitmap_block;
    mempool bitmap_pool{"device gl bitmaps"};
    void* renderer_block = nullptr;
    page_mempool renderer_pool;
    display_settings settings;
    const char* skipped = nullptr;
    const char* display_ini =
        "ResolutionWidth = 1280\nResolutionHeight = 720\nFullscreen = false\n"
        "DisplayIndex = 0\nVSync = true\nPreset = 5\n";
};

// A window of a size the display does not list, kept as asked.
class graphics_device_gl_sized : public graphics_device_gl {
protected:
    graphics_device_gl_sized()
    {
        display_ini =
            "ResolutionWidth = 1000\nResolutionHeight = 600\nFullscreen = false\n"
            "DisplayIndex = 0\nVerifyResolution = false\nPreset = 5\n";
    }
};

// The same size with the resolution verified against the display's modes.
class graphics_device_gl_verified : public graphics_device_gl {
protected:
    graphics_device_gl_verified()
    {
        display_ini =
            "ResolutionWidth = 1000\nResolutionHeight = 600\nFullscreen = false\n"
            "DisplayIndex = 0\nVerifyResolution = true\nPreset = 5\n";
    }
};

TEST_F(graphics_device_gl_verified, a_mode_the_renderer_chose_instead_resizes_the_window_to_the_back_buffer)
{
    if (skipped != nullptr) {
        GTEST_SKIP() << skipped;
    }
    int32_t width = 0;
    int32_t height = 0;
    ASSERT_TRUE(rl_back_buffer_size(&width, &height));
    int32_t client_width = 0;
    int32_t client_height = 0;
    ASSERT_TRUE(os_window_client_size(&client_width, &client_height));
    EXPECT_EQ(client_width, width);
    EXPECT_EQ(client_height, height);
    int32_t display = 0;
    int32_t mode_width = 0;
    int32_t mode_height = 0;
    int32_t refresh = 0;
    bool full_screen = true;
    uint8_t second = 0;
    display_get_current(&display, &mode_width, &mode_height, &refresh, &full_screen, &second);
    EXPECT_EQ(width, mode_width) << "the mode chosen from the display's list";
    EXPECT_EQ(height, mode_height);
}

TEST_F(graphics_device_gl_sized, the_window_takes_the_display_record_and_everyone_reads_the_back_buffer)
{
    if (skipped != nullptr) {
        GTEST_SKIP() << skipped;
    }
    // The size the UI, the console and the view are given: the back buffer's,
    // asked every time.
    const auto expect_everyone_reads = [](int32_t width, int32_t height, const char* when) {
        int32_t back_width = 0;
        int32_t back_height = 0;
        ASSERT_TRUE(rl_back_buffer_size(&back_width, &back_height)) << when;
        EXPECT_EQ(back_width, width) << when;
        EXPECT_EQ(back_height, height) << when;
        EXPECT_EQ(screen_get_width(), width) << when;
        EXPECT_EQ(screen_get_height(), height) << when;
        EXPECT_EQ(kael_screen_size_get()->width, width) << when;
        EXPECT_EQ(kael_screen_size_get()->height, height) << when;
        console_draw_record draw;
        draw.screen_size = screen_get_size;
        console_init(&draw);
        int32_t console_width = 0;
        int32_t console_height = 0;
        console_get_draw_record()->screen_size(&console_width, &console_height);
        EXPECT_EQ(console_width, width) << when;
        EXPECT_EQ(console_height, height) << when;
        int32_t client_width = 0;
        int32_t client_height = 0;
        ASSERT_TRUE(os_window_client_size(&client_width, &client_height)) << when;
        EXPECT_EQ(client_width, width) << when;
        EXPECT_EQ(client_height, height) << when;
    };
    expect_everyone_reads(1000, 600, "the window made from display.ini");

    // The display's first mode: the back buffer changes, and everyone with
    // it, the window too.
    int32_t listed_width = 0;
    int32_t listed_height = 0;
    int32_t refresh = 0;
    display_get_mode_info(0, 0, &listed_width, &listed_height, &refresh);
    ASSERT_GT(listed_width, 0);
    display_request_mode(0, 0, 0, 0);
    display_apply_pending();
    ASSERT_FALSE(display_request_failed());
    expect_everyone_reads(listed_width, listed_height, "after a display-mode change");
}

TEST_F(graphics_device_gl, display_modes_follow_requests_keys_and_restores)
{
    if (skipped != nullptr) {
        GTEST_SKIP() << skipped;
    }
    EXPECT_TRUE(graphics_device_exists());
    EXPECT_NE(os_get_main_window(), nullptr);
    // The size display.ini asks for, verified against the display's modes:
    // 1280 x 720 on the test script's display, else the mode chosen for it.
    int32_t display = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t refresh = 0;
    bool full_screen = true;
    uint8_t second = 1;
    display_get_current(&display, &width, &height, &refresh, &full_screen, &second);
    int32_t screen_w = 0;
    int32_t screen_h = 0;
    ASSERT_TRUE(os_primary_screen_size(&screen_w, &screen_h));
    if (screen_w == 1280 && screen_h == 720) {
        EXPECT_EQ(width, 1280);
        EXPECT_EQ(height, 720);
    }
    EXPECT_EQ(screen_get_width(), width);
    EXPECT_EQ(screen_get_height(), height);
    EXPECT_FALSE(full_screen);
    ASSERT_GT(height, 0);
    EXPECT_FLOAT_EQ(render_get_aspect_ratio(), float(width) / float(height));
    EXPECT_TRUE(render_get_vsync(RENDER_VSYNC_GAMEPLAY));
    EXPECT_EQ(display_preset_current(), 5);
    // The safe frames at 0.9 (1280 x 720: margins 64 and 36).
    render_set_safe_area(0.9f, 0.9f);
    const float fraction = render_safe_area_horizontal(0.9f, kael_get_aspect_class(), width, height);
    EXPECT_EQ(render_safe_area_value(0), int32_t(float(width) * (1.0f - fraction) * 0.5f));
    EXPECT_EQ(render_safe_area_value(1), int32_t(float(height) * 0.1f * 0.5f));
    EXPECT_FALSE(display_is_fullscreen());

    toggle_and_apply();
    EXPECT_TRUE(display_is_fullscreen());
    EXPECT_TRUE(rl_is_full_screen());
    EXPECT_FALSE(display_request_failed());
    toggle_and_apply();
    EXPECT_FALSE(display_is_fullscreen());
    EXPECT_FALSE(rl_is_full_screen());

    // Alt+Enter (on its key up) while the window is active.
    os_inject_focus(true);
    pump_messages();
    for (const bool full : {true, false}) {
        os_inject_key(k_usage_return, false, false, true);
        pump_messages();
        display_apply_pending();
        EXPECT_EQ(display_is_fullscreen(), full);
        EXPECT_EQ(rl_is_full_screen(), full);
    }

    // Alt+Tab in full screen: windowed with a minimise to follow, and the
    // next restore goes back to full screen.
    toggle_and_apply();
    ASSERT_TRUE(display_is_fullscreen());
    os_inject_key(k_usage_tab, true, false, true);
    pump_messages();
    EXPECT_TRUE(display_is_change_pending());
    EXPECT_TRUE(display_minimize_pending());
    display_apply_pending();
    EXPECT_FALSE(display_is_fullscreen());
    EXPECT_FALSE(display_minimize_pending());
    EXPECT_TRUE(display_restore_to_fullscreen());
    os_inject_size(os_size_kind::restored, 720);
    pump_messages();
    display_apply_pending();
    EXPECT_TRUE(display_is_fullscreen());
    EXPECT_FALSE(display_restore_to_fullscreen());

    // A mode index out of range: refused, the mode stays.
    int32_t mode = 0;
    uint8_t raw_full_screen = 0;
    uint8_t raw_second_flag = 0;
    display_get_current_raw(&display, &mode, &raw_full_screen, &raw_second_flag);
    display_request_mode(display, display_get_mode_count(display) + 3, 0, 0);
    display_apply_pending();
    EXPECT_TRUE(display_request_failed());
    int32_t after_display = -1;
    int32_t after_mode = -1;
    uint8_t after_full_screen = 0;
    uint8_t after_second_flag = 0;
    display_get_current_raw(&after_display, &after_mode, &after_full_screen, &after_second_flag);
    EXPECT_EQ(after_mode, mode);
    EXPECT_EQ(after_full_screen, raw_full_screen);
    EXPECT_EQ(after_second_flag, raw_second_flag);
}

// The back buffer, RGBA rows top down.
struct back_buffer_image {
    std::vector<uint8_t> pixels;
    int32_t width = 0;
    int32_t height = 0;

    const uint8_t* at(int32_t x, int32_t y) const
    {
        return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    }

    bool is(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) const
    {
        const uint8_t* const p = at(x, y);
        return std::abs(p[0] - r) < 40 && std::abs(p[1] - g) < 40 && std::abs(p[2] - b) < 40;
    }
    bool lit(int32_t x, int32_t y) const
    {
        const uint8_t* const p = at(x, y);
        return p[0] + p[1] + p[2] > 60;
    }

    void read(rl_generic_renderer* renderer)
    {
        auto* const back = static_cast<gpu::Texture2D*>(renderer->back_buffer);
        std::vector<uint8_t> bytes = texture_read_back(renderer->device, renderer->immediate_context, back, 0, 4);
        if (bytes.empty()) {
            return;
        }
        gpu::Texture2DDesc desc{};
        back->GetDesc(&desc);
        width = int32_t(desc.width);
        height = int32_t(desc.height);
        pixels = std::move(bytes);
    }
};

// A 16 x 8 bitmap through the font writer's peg: its quadrants red, green
// (top), blue, white (bottom).
int32_t make_quadrant_bitmap(const std::filesystem::path& folder)
{
    std::string text = "font quad\ntexture quad.tga\ncell 8 8\ncolumns 2\n";
    for (char c : {'A', 'B'}) {
        text += std::string("glyph '") + c + "'\n";
        for (int row = 0; row < 8; ++row) {
            text += "########\n";
        }
    }
    vf3_source source;
    vf3_built built;
    std::string error;
    if (!vf3_parse_source(text, &source, &error) || source.texture_width != 16 || source.texture_height != 8) {
        return -1;
    }
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            uint8_t* const p = source.pixels.data() + (y * 16 + x) * 4;  // B, G, R, A
            const bool top = y < 4;
            const bool left = x < 8;
            p[0] = uint8_t(!top ? 255 : 0);
            p[1] = uint8_t(top && !left ? 255 : (!top && !left ? 255 : 0));
            p[2] = uint8_t(top && left ? 255 : (!top && !left ? 255 : 0));
            p[3] = 255;
        }
    }
    if (!vf3_build(source, &built, &error)) {
        return -1;
    }
    for (const auto& [name, bytes] : {std::pair{built.font_file, built.font},
                                      {built.texture_cpu_file, built.texture.cpu},
                                      {built.texture_gpu_file, built.texture.gpu}}) {
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return 0;
}

int32_t texture_of_font(int32_t font_id)
{
    const font* const f = font_get(font_id);
    peg_entry* const entry = f != nullptr ? bmpman_get_entry(f->bitmap_handle) : nullptr;
    if (entry == nullptr) {
        return -1;
    }
    if (rl_peg_texture_handle(entry) == RL_INVALID_TEXTURE) {
        rl_peg_texture_create(entry);
    }
    return f->bitmap_handle;
}

TEST_F(graphics_device_gl, the_draw_api_puts_its_pixels_where_its_geometry_says)
{
    if (skipped != nullptr) {
        GTEST_SKIP() << skipped;
    }
    // Fonts: mono8 beside the program, the quadrant bitmap in the working
    // folder, and the slots with the sample font_body.
    static std::vector<uint8_t> permanent_block(64 << 20);
    static mempool permanent("device gl permanent");
    static bool pools = false;
    if (!pools) {
        permanent.init(permanent_block.data(), permanent_block.size(), "device gl permanent", 16, 0);
        memory_create_game_pools(&permanent);
        pools = true;
    }
    localization_set_initialized(true);
    ASSERT_TRUE(localization_set_language("US"));
    ASSERT_TRUE(font_slots_load());
    const int32_t mono8 = font_register("fonts/mono8", &bitmap_pool, -1);
    ASSERT_GE(mono8, 0);
    ASSERT_EQ(make_quadrant_bitmap(folder), 0);
    cfile_set_content_root(folder.c_str());
    const int32_t quad_font = font_register("quad", &bitmap_pool, -1);
    cfile_set_content_root(SKYLINE_CONTENT_DIR);
    ASSERT_GE(quad_font, 0);
    const int32_t quad = texture_of_font(quad_font);
    texture_of_font(mono8);
    const int32_t thin = font_slot_find("thin");
    texture_of_font(font_slot_get_font(thin));
    ASSERT_GE(quad, 0);

    // Record the frame in queued mode, then replay it.
    rl_generic_renderer* const renderer = rl_generic_renderer_get();
    rl_primitive_renderer* const primitives = rl_primitive_renderer::instance();
    rl_set_thread_deferred(true);
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_QUEUED);
    primitives->begin_frame();
    const uint8_t black[4] = {0, 0, 0, 255};
    rl_primitive_renderer_clear(black, 0xFFFFFFFFu);
    draw_set_color_components(0, 255, 0, 255);
    draw_rect(10, 10, 40, 20, 0);
    draw_rect_outline(60, 10, 40, 20, 0);
    draw_set_color_components(255, 255, 255, 255);
    const float half_pi = 1.5707964f;
    draw_bitmap_quad(quad, 200.0f, 100.0f, 100.0f, 50.0f, 0.0f, 0.0f, 16.0f, 8.0f, false, false, 0.0f, 0);
    draw_bitmap_quad(quad, 400.0f, 100.0f, 100.0f, 50.0f, 0.0f, 0.0f, 16.0f, 8.0f, false, false, half_pi, 0);
    draw_bitmap_quad(quad, 600.0f, 100.0f, 100.0f, 50.0f, 0.0f, 0.0f, 16.0f, 8.0f, true, true, 0.0f, 0);
    draw_string(DRAW_CENTRED_X, 300, "CENTRE", mono8, 0);
    // Turned a quarter: the text runs downward from the pen.
    const float row0[3] = {0.0f, -1.0f, 0.0f};
    const float row1[3] = {1.0f, 0.0f, 0.0f};
    text_draw_transformed(700.0f, 400.0f, u"HHHH", 4, row0, row1, thin, 0, 0);
    const uint8_t invisible[4] = {255, 255, 255, 0};
    int32_t w = 0;
    int32_t h = 0;
    console_draw_rect_callback(800, 100, 50, 50, invisible);
    console_draw_text_callback("HIDDEN", 800, 200, mono8, &w, &h, invisible);
    primitives->end_frame();
    rl_primitive_renderer_set_mode(RL_PRIMITIVE_MODE_DIRECT);
    rl_set_thread_deferred(false);

    rl_take_immediate_context();
    renderer->begin_frame();
    renderer->bind_back_buffer();
    primitives->replay();
    back_buffer_image image;
    image.read(renderer);
    renderer->end_frame();
    rl_release_immediate_context();
    // The display's mode decides the size (1280 x 720 on the test script's).
    ASSERT_GE(image.width, 1024);
    ASSERT_GE(image.height, 600);

    EXPECT_TRUE(image.is(30, 20, 0, 255, 0)) << "filled rectangle";
    EXPECT_TRUE(image.is(80, 20, 0, 0, 0)) << "inside the outline";
    bool edge = false;
    for (int32_t x = 59; x <= 61; ++x) {
        edge = edge || image.is(x, 20, 0, 255, 0);
    }
    EXPECT_TRUE(edge) << "the outline's left edge";

    // Texels near each corner: angle 0, a quarter turn, both flips.
    struct corner_check {
        int32_t x, y;
        uint8_t r, g, b;
        const char* what;
    };
    const corner_check corners[] = {
        {156, 80, 255, 0, 0, "0: top left red"},
        {244, 80, 0, 255, 0, "0: top right green"},
        {156, 120, 0, 0, 255, "0: bottom left blue"},
        {244, 120, 255, 255, 255, "0: bottom right white"},
        {380, 55, 0, 0, 255, "90: top left blue"},
        {420, 55, 255, 0, 0, "90: top right red"},
        {380, 145, 255, 255, 255, "90: bottom left white"},
        {420, 145, 0, 255, 0, "90: bottom right green"},
        {556, 80, 255, 255, 255, "flipped: top left white"},
        {644, 80, 0, 0, 255, "flipped: top right blue"},
        {556, 120, 0, 255, 0, "flipped: bottom left green"},
        {644, 120, 255, 0, 0, "flipped: bottom right red"},
    };
    for (const corner_check& c : corners) {
        const uint8_t* const p = image.at(c.x, c.y);
        EXPECT_TRUE(image.is(c.x, c.y, c.r, c.g, c.b))
            << c.what << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]);
    }
    // Outside the quads at 0 and 90 degrees: the shape is 100 x 50 and 50 x 100.
    EXPECT_TRUE(image.is(200, 140, 0, 0, 0));
    EXPECT_TRUE(image.is(340, 100, 0, 0, 0));

    // The centred text: its lit columns are balanced about the middle.
    int32_t left = image.width;
    int32_t right = -1;
    for (int32_t y = 300; y < 310; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            if (image.lit(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    ASSERT_GE(right, left);
    EXPECT_LE(std::abs((left + right + 1) / 2 - image.width / 2), 4);

    // The turned text lies left of the pen and below it, within its box.
    int32_t inside = 0;
    int32_t outside = 0;
    for (int32_t y = 380; y < 460; ++y) {
        for (int32_t x = 660; x < 740; ++x) {
            if (!image.lit(x, y)) {
                continue;
            }
            const bool in_box = x >= 700 - 12 && x <= 700 + 1 && y >= 400 - 1 && y <= 400 + 4 * 8 + 1;
            (in_box ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);

    // Nothing of the console's invisible rectangle and text.
    for (int32_t y = 100; y < 220; y += 5) {
        for (int32_t x = 800; x < 900; x += 5) {
            ASSERT_FALSE(image.lit(x, y)) << x << " " << y;
        }
    }
    EXPECT_GT(w, 0);
}

// The last of 30 frames drawn by the render thread of the main loop; a
// render task records the 2D after each hand-over.
struct graphics_device_gl_loop_frame : public game_render_task {
    back_buffer_image image;
    int32_t mono8 = -1;

    static void read(void* self, int32_t frame)
    {
        if (frame == 29) {
            static_cast<graphics_device_gl_loop_frame*>(self)->image.read(rl_generic_renderer_get());
        }
    }
    void render_prepare() override {}
    void post_handoff_update() override
    {
        draw_set_color_components(255, 255, 255, 255);
        draw_rect(40, 40, 100, 60, 0);
        draw_string(200, 300, "PRESENT", mono8, 5);
    }
};

TEST_F(graphics_device_gl, the_render_thread_composes_the_scene_the_tint_and_the_2d_layer)
{
    if (skipped != nullptr) {
        GTEST_SKIP() << skipped;
    }
    graphics_device_gl_loop_frame frame;
    frame.mono8 = font_register("fonts/mono8", &bitmap_pool, -1);
    ASSERT_GE(frame.mono8, 0);
    texture_of_font(frame.mono8);
    ASSERT_TRUE(game_scene_create());
    rl_generic_renderer* const renderer = rl_generic_renderer_get();
    const float clear[4] = {0.4f, 0.6f, 0.8f, 1.0f};
    std::memcpy(renderer->clear_color, clear, sizeof clear);
    render_thread_hooks hooks;
    hooks.after_drawing = graphics_device_gl_loop_frame::read;
    hooks.context = &frame;
    render_thread_set_hooks(hooks);
    game_render_task_register(&frame);
    game_state_reset();
    game_state_register(GAME_STATE_SESSION, game_state_callbacks{}, false);
    game_state_push(GAME_STATE_SESSION);
    run_frame_reset();
    rl_take_immediate_context();
    start_render_thread();
    for (int32_t i = 0; i < 30; ++i) {
        scene_set_screen_tint({0.5f, 1.0f, 1.0f});
        ASSERT_TRUE(main_loop_pass());
    }
    rl_take_immediate_context();
    render_thread_stop();
    rl_release_immediate_context();
    render_thread_set_hooks(render_thread_hooks{});
    game_render_task_unregister(&frame);
    game_state_reset();
    EXPECT_EQ(render_thread_frames_done(), 30);
    game_scene_destroy();
    const back_buffer_image& image = frame.image;
    ASSERT_GE(image.width, 1024);
    ASSERT_GE(image.height, 600);
    // The cleared intermediate image with the tint over it.
    EXPECT_TRUE(image.is(900, 500, 51, 153, 204))
        << int(image.at(900, 500)[0]) << " " << int(image.at(900, 500)[1]) << " " << int(image.at(900, 500)[2]);
    // The white rectangle, tinted: red lowered, green and blue full.
    const uint8_t* const rect = image.at(90, 70);
    EXPECT_GT(rect[0], 90);
    EXPECT_LT(rect[0], 225);
    EXPECT_GT(rect[1], 230);
    EXPECT_GT(rect[2], 230);
    // The text's glyphs: bright pixels within its line that differ from the
    // background.
    int32_t glyph = 0;
    for (int32_t y = 300; y < 316; ++y) {
        for (int32_t x = 200; x < 280; ++x) {
            glyph += image.at(x, y)[1] > 230 && image.at(x, y)[0] > 90 ? 1 : 0;
        }
    }
    EXPECT_GT(glyph, 20) << int(image.at(202, 302)[0]) << " " << int(image.at(202, 302)[1]);
}

// The title screen's frame as the render thread presents it: its
// background, its band and the game's name over it.
struct graphics_device_gl_title_read {
    back_buffer_image image;
    // The 2D layer's colours are linear; the back buffer stores them sRGB
    // encoded.
    static uint8_t encoded(uint8_t linear)
    {
        const double c = linear / 255.0;
        const double e = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
        return uint8_t(std::lround(e * 255.0));
    }
    bool is(int32_t x, int32_t y, const uint8_t (&rgb)[3]) const
    {
        return image.is(x, y, encoded(rgb[0]), encoded(rgb[1]), encoded(rgb[2]));
    }
    static void read(void* self, int32_t frame)
    {
        if (frame == 5) {
            static_cast<graphics_device_gl_title_read*>(self)->image.read(rl_generic_renderer_get());
        }
    }
};

TEST_F(graphics_device_gl, the_title_frame_shows_its_background_band_and_name)
{
    if (skipped != nullptr) {
        GTEST_SKIP() << skipped;
    }
    if (font_get(FONT_DEFAULT) == nullptr) {
        ASSERT_GE(font_register("fonts/mono8", &bitmap_pool, -1), 0);
    }
    ASSERT_TRUE(game_scene_create());
    graphics_device_gl_title_read frame;
    render_thread_hooks hooks;
    hooks.after_drawing = graphics_device_gl_title_read::read;
    hooks.context = &frame;
    render_thread_set_hooks(hooks);
    game_state_reset();
    title_state_register();
    game_state_push(GAME_STATE_TITLE);
    run_frame_reset();
    rl_take_immediate_context();
    start_render_thread();
    for (int32_t i = 0; i < 6; ++i) {
        ASSERT_TRUE(main_loop_pass());
    }
    rl_take_immediate_context();
    render_thread_stop();
    rl_release_immediate_context();
    render_thread_set_hooks(render_thread_hooks{});
    game_state_reset();
    game_scene_destroy();

    const back_buffer_image& image = frame.image;
    ASSERT_EQ(image.width, screen_get_width());
    ASSERT_EQ(image.height, screen_get_height());
    const title_layout l = title_layout_for(image.width, image.height);
    const uint8_t* const corner = image.at(6, 6);
    EXPECT_TRUE(frame.is(6, 6, TITLE_BACKGROUND)) << int(corner[0]) << " " << int(corner[1]) << " " << int(corner[2]);
    EXPECT_TRUE(frame.is(l.band_x + 4, l.band_y + 4, TITLE_BAND));
    EXPECT_TRUE(frame.is(l.band_x - 4, l.band_y - 4, TITLE_BACKGROUND)) << "the band ends where it says";
    // The name's glyphs: text-coloured pixels inside its cell, none in the
    // band outside it.
    int32_t inside = 0;
    int32_t outside = 0;
    for (int32_t y = l.band_y; y < l.band_y + l.band_height; ++y) {
        for (int32_t x = l.band_x; x < l.band_x + l.band_width; ++x) {
            if (!frame.is(x, y, TITLE_TEXT)) {
                continue;
            }
            const bool in_text =
                x >= l.text_x && x < l.text_x + l.text_width && y >= l.text_y && y < l.text_y + l.text_height;
            (in_text ? inside : outside) += 1;
        }
    }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
}

}  // namespace
