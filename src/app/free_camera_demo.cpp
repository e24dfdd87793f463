#include "app/free_camera_demo.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lib/jolib/input/free_camera.h"
#include "lib/jolib/input/keyboard.h"
#include "lib/jolib/input/mouse.h"
#include "lib/jolib/input/pad_input.h"
#include "lib/jolib/util/time/frame_timer.h"
#include "platform/window/window.h"

namespace {

constexpr int32_t k_width = 640;  // the frame drawn on the CPU, scaled to the window
constexpr int32_t k_height = 360;
constexpr float k_focal = 320.0f;  // 90 degrees across
constexpr float k_near = 0.1f;
constexpr uint32_t k_sky = 0x0010141C;
constexpr uint32_t k_grid = 0x00505A64;
constexpr uint32_t k_x_axis = 0x00D04040;
constexpr uint32_t k_z_axis = 0x004060D0;
constexpr uint32_t k_marker = 0x00E0C040;

struct canvas {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(static_cast<size_t>(k_width) * k_height);

    void clear() { std::fill(pixels.begin(), pixels.end(), k_sky); }

    // A line already clipped to the canvas.
    void line(float x0, float y0, float x1, float y1, uint32_t colour)
    {
        const float steps = std::max(std::fabs(x1 - x0), std::fabs(y1 - y0));
        const int32_t n = static_cast<int32_t>(steps) + 1;
        for (int32_t i = 0; i <= n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n);
            const int32_t x = static_cast<int32_t>(x0 + (x1 - x0) * t);
            const int32_t y = static_cast<int32_t>(y0 + (y1 - y0) * t);
            if (x >= 0 && x < k_width && y >= 0 && y < k_height) {
                pixels[static_cast<size_t>(y) * k_width + x] = colour;
            }
        }
    }
};

// Clips the segment to [0, w] x [0, h] (Liang-Barsky); false when nothing is left.
bool clip_2d(float* x0, float* y0, float* x1, float* y1)
{
    const float dx = *x1 - *x0;
    const float dy = *y1 - *y0;
    float t0 = 0.0f;
    float t1 = 1.0f;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {*x0, static_cast<float>(k_width - 1) - *x0, *y0, static_cast<float>(k_height - 1) - *y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0f) {
            if (q[i] < 0.0f) {
                return false;
            }
            continue;
        }
        const float r = q[i] / p[i];
        if (p[i] < 0.0f) {
            t0 = std::max(t0, r);
        } else {
            t1 = std::min(t1, r);
        }
    }
    if (t0 > t1) {
        return false;
    }
    const float ox = *x0;
    const float oy = *y0;
    *x0 = ox + dx * t0;
    *y0 = oy + dy * t0;
    *x1 = ox + dx * t1;
    *y1 = oy + dy * t1;
    return true;
}

vector3 to_camera(const vector3& p, const vector3& eye, const matrix33& frame)
{
    const vector3 r{p.x - eye.x, p.y - eye.y, p.z - eye.z};
    const auto dot = [](const vector3& a, const vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    return {dot(r, frame.rvec), dot(r, frame.uvec), dot(r, frame.fvec)};
}

void draw_segment(canvas* c, const vector3& a, const vector3& b, const vector3& eye, const matrix33& frame,
                  uint32_t colour)
{
    vector3 p = to_camera(a, eye, frame);
    vector3 q = to_camera(b, eye, frame);
    if (p.z < k_near && q.z < k_near) {
        return;
    }
    // Cut at the near plane so that nothing behind the eye is projected.
    if (p.z < k_near || q.z < k_near) {
        const float t = (k_near - p.z) / (q.z - p.z);
        const vector3 cut{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, k_near};
        (p.z < k_near ? p : q) = cut;
    }
    float x0 = k_width * 0.5f + p.x / p.z * k_focal;
    float y0 = k_height * 0.5f - p.y / p.z * k_focal;
    float x1 = k_width * 0.5f + q.x / q.z * k_focal;
    float y1 = k_height * 0.5f - q.y / q.z * k_focal;
    if (clip_2d(&x0, &y0, &x1, &y1)) {
        c->line(x0, y0, x1, y1, colour);
    }
}

void draw_scene(canvas* c, const vector3& eye, const matrix33& frame)
{
    c->clear();
    constexpr float k_extent = 200.0f;
    constexpr float k_step = 10.0f;
    for (float v = -k_extent; v <= k_extent; v += k_step) {
        const bool axis = v == 0.0f;
        draw_segment(c, {v, 0, -k_extent}, {v, 0, k_extent}, eye, frame, axis ? k_z_axis : k_grid);
        draw_segment(c, {-k_extent, 0, v}, {k_extent, 0, v}, eye, frame, axis ? k_x_axis : k_grid);
    }
    // Posts every 50 units, so that height and distance read at a glance.
    for (float x = -100.0f; x <= 100.0f; x += 50.0f) {
        for (float z = -100.0f; z <= 100.0f; z += 50.0f) {
            draw_segment(c, {x, 0, z}, {x, 8, z}, eye, frame, k_marker);
        }
    }
}

}  // namespace

int free_camera_demo_run(int32_t max_frames, int32_t* frames_run)
{
    os_window_setup(u"KMDOX", u"Skyline", 1280, 720, false, false);
    os_disable_sticky_keys();
    os_suppress_screensaver();
    if (!os_create_window(1280, 720, false, false, -1)) {
        return 1;
    }
    keyboard_init();
    mouse_init();
    mouse_register_raw_input();
    input_init();
    frame_timer_reset();
    frame_timer_set_clamp(1.0f / 120.0f, 0.05f);
    free_camera_init(10.0f, 1.0f, 0.1f, 0.1f);
    free_camera_level_on();

    vector3 eye{0.0f, 6.0f, -60.0f};
    matrix33 frame{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    canvas c;
    int32_t frames = 0;
    bool looking = false;
    while (max_frames <= 0 || frames < max_frames) {
        pump_messages();
        if (os_quit_requested()) {
            break;
        }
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

        draw_scene(&c, eye, frame);
        os_window_present_pixels(c.pixels.data(), k_width, k_height);
        ++frames;
    }
    if (frames_run != nullptr) {
        *frames_run = frames;
    }
    input_shutdown();
    os_restore_screensaver();
    os_restore_sticky_keys();
    os_destroy_window();
    return 0;
}
