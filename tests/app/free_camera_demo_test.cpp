#include "app/free_camera_demo.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/cfile/cfile.h"
#include "lib/jolib/font/font.h"
#include "lib/jolib/input/input_test_support.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib_pc/rl_generic_renderer.h"
#include "lib/render_lib_pc/rl_peg_texture.h"
#include "platform/gpu/null/gpu_null.h"
#include "platform/window/window.h"
#include "support/bmp_file.h"
#include "support/texture_read_back.h"

namespace {

free_camera_demo_options content_options(int32_t max_frames)
{
    free_camera_demo_options options;
    options.max_frames = max_frames;
    options.content_folder = SKYLINE_CONTENT_DIR;
    return options;
}

TEST(free_camera_demo_test, runs_frames_and_closing_the_window_ends_with_status_0)
{
    input_test_start_core();
    int32_t frames = 0;
    EXPECT_EQ(free_camera_demo_run(content_options(3), &frames), 0);
    EXPECT_EQ(frames, 3);

    // A close that is waiting when the loop starts ends it before any frame.
    os_inject_close();
    EXPECT_EQ(free_camera_demo_run(content_options(1000), &frames), 0);
    EXPECT_EQ(frames, 0);
}

TEST(free_camera_demo_test, a_device_that_cannot_be_made_shows_one_box_and_ends_with_status_0)
{
    input_test_start_core();
    gpu::NullPlatform failing(gpu::null_default_config());
    failing.fail_device_creation(true);
    free_camera_demo_options options = content_options(3);
    options.platform = &failing;
    os_message_box_record_start(true);
    int32_t frames = -1;
    EXPECT_EQ(free_camera_demo_run(options, &frames), 0);
    os_message_box_record last{};
    EXPECT_EQ(os_message_box_recorded(&last), 1);
    EXPECT_STREQ(last.title, "Graphics Error");
    EXPECT_STREQ(last.text, "Failed to create graphics device");
    EXPECT_EQ(last.buttons, os_message_box_buttons::yes_no_cancel);
    os_message_box_record_start(false);
    rl_gpu_platform_set(nullptr);
}

// The frame as it is about to be presented: RGBA bytes, rows top down.
struct frame_capture {
    std::vector<uint8_t> pixels;
    uint32_t width = 0;
    uint32_t height = 0;

    const uint8_t* at(uint32_t x, uint32_t y) const { return pixels.data() + (size_t(y) * width + x) * 4; }

    static void read(void* context, int32_t)
    {
        auto* const self = static_cast<frame_capture*>(context);
        rl_generic_renderer* const renderer = rl_generic_renderer_get();
        auto* const back = static_cast<gpu::Texture2D*>(renderer->back_buffer);
        std::vector<uint8_t> bytes = texture_read_back(renderer->device, renderer->immediate_context, back, 0, 4);
        if (bytes.empty()) {
            return;
        }
        gpu::Texture2DDesc desc{};
        back->GetDesc(&desc);
        self->width = desc.width;
        self->height = desc.height;
        self->pixels = std::move(bytes);
    }
};

bool near_colour(const uint8_t* pixel, uint32_t rgb, int tolerance)
{
    const int want[3] = {int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(int(pixel[i]) - want[i]) > tolerance) {
            return false;
        }
    }
    return true;
}

TEST(free_camera_demo_test, the_view_draws_the_grid_and_the_text_line)
{
    input_test_start_core();
    // The content the program reads: the file layer on the build's bin
    // folder, the bitmap manager with the renderer's hooks and mono8.
    static std::vector<uint8_t> block(4 << 20);
    static mempool pool("view test");
    pool.init(block.data(), block.size(), "view test", 16, 0);
    ASSERT_TRUE(cfile_init(nullptr, nullptr));
    cfile_clear_search_paths();
    ASSERT_TRUE(cfile_add_search_path(CFILE_KIND_DISK, CFILE_PATH_DISK, false));
    cfile_set_content_root(SKYLINE_CONTENT_DIR);
    const bmpman_hooks hooks = rl_peg_texture_hooks();
    ASSERT_TRUE(bmpman_init(nullptr, nullptr, &pool, 64, &hooks));
    const int32_t font_index = font_register("fonts/mono8", &pool, -1);
    ASSERT_GE(font_index, 0);

    frame_capture frame;
    free_camera_demo_options options = content_options(1);
    options.after_draw = frame_capture::read;
    options.context = &frame;
    EXPECT_EQ(free_camera_demo_run(options), 0);
    ASSERT_EQ(frame.width, 1280u);
    ASSERT_EQ(frame.height, 720u);

    // The sky above the horizon, away from the text: the scene's image
    // cleared to the sky colour reaches the back buffer through the final
    // pass as a drawn colour, so within the 8-bit steps of its encoding.
    EXPECT_TRUE(near_colour(frame.at(1200, 200), 0x10141C, 8))
        << int(frame.at(1200, 200)[0]) << " " << int(frame.at(1200, 200)[1]) << " " << int(frame.at(1200, 200)[2]);
    // The x axis lies 60 units ahead and 6 below the eye: row 360 + 6 / 60 x
    // 640 (the focal length in pixels), in its red, left and right of the
    // middle. (Drawn colours reach the sRGB back buffer encoded: the hue is
    // what is checked.)
    int32_t red = 0;
    for (uint32_t x = 0; x < frame.width; ++x) {
        bool found = false;
        for (uint32_t y = 422; y <= 426; ++y) {
            const uint8_t* const p = frame.at(x, y);
            found = found || (p[0] > p[1] + 40 && p[0] > p[2] + 40);
        }
        red += found ? 1 : 0;
    }
    EXPECT_GT(red, int32_t(frame.width) / 2) << "the x axis across the view";
    // A grid line and a post where the camera puts them: the line 10 units
    // nearer at row 360 + 6 / 50 x 640 = 437 (+-1), the post at (0, 0, -50)
    // down the middle from its foot at row 360 + 6 / 10 x 640 (off screen).
    bool grid = false;
    for (uint32_t y = 436; y <= 438; ++y) {
        grid = grid || frame.at(300, y)[0] > 0x40;
    }
    EXPECT_TRUE(grid) << "the grid line of z = -10";
    EXPECT_GT(frame.at(640, 700)[0] + frame.at(639, 700)[0], 0x40) << "the post ahead";

    // The text's glyph cells against the font's bitmap, thresholded at half
    // intensity (mono8: 8 x 8 cells, one per character).
    const font* const f = font_get(font_index);
    uint16_t texture_width = 0;
    uint16_t texture_height = 0;
    ASSERT_TRUE(bmpman_get_size(f->bitmap_handle, &texture_width, &texture_height));
    const uint8_t* const texels = bmpman_get_data(f->bitmap_handle);
    ASSERT_NE(texels, nullptr);
    const int32_t pen_x = int32_t(FREE_CAMERA_DEMO_TEXT_X) + f->origin_x;
    const int32_t pen_y = int32_t(FREE_CAMERA_DEMO_TEXT_Y) + f->origin_y;
    int32_t compared = 0;
    int32_t differing = 0;
    int32_t lit = 0;
    for (int32_t i = 0; i < 10; ++i) {
        const int32_t glyph = uint8_t(free_camera_demo_text[i]) - f->first_code;
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                const size_t texel =
                    (size_t(f->y_positions[glyph] + y) * texture_width + size_t(f->x_positions[glyph] + x)) * 4;
                const bool set = texels[texel + 3] >= 128;
                const bool drawn = frame.at(uint32_t(pen_x + i * 8 + x), uint32_t(pen_y + y))[0] >= 0x80;
                ++compared;
                differing += set != drawn ? 1 : 0;
                lit += drawn ? 1 : 0;
            }
        }
    }
    EXPECT_GT(lit, 0);
    EXPECT_LE(differing * 10, compared) << differing << " of " << compared << " pixels differ from the glyphs";

    if (HasFailure()) {
        write_bmp("free_camera_view.bmp", frame.pixels, int(frame.width), int(frame.height));
    }
    font_unload_all();
    bmpman_shutdown();
    cfile_set_content_root(nullptr);
    cfile_clear_search_paths();
    cfile_shutdown();
}

}  // namespace
