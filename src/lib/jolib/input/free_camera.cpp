#include "lib/jolib/input/free_camera.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "lib/jolib/input/keyboard.h"
#include "lib/jolib/input/mouse.h"
#include "lib/jolib/input/pad_input.h"
#include "lib/jolib/util/math/matrix.h"

namespace {

constexpr float k_mouse_scale = 0.06f;
constexpr float k_mouse_limit = 4.0f;
constexpr float k_pitch_limit = 1.5f;
constexpr float k_smoothing_off = 1e-4f;
constexpr int32_t k_debug_key = 41;  // holding it keeps the camera in place

// Key codes are scan codes.
constexpr free_camera_axis k_default_axes[FREE_CAMERA_AXIS_COUNT] = {
    {FREE_CAMERA_FASTER, PAD_LEFT_SHOULDER, 42, -1, -1, -1, 1.0f},    // left shift
    {FREE_CAMERA_SLOWER, PAD_RIGHT_SHOULDER, 29, -1, -1, -1, 1.0f},   // left control
    {FREE_CAMERA_UP, PAD_BUTTON_Y, 15, -1, -1, -1, 1.0f},             // tab
    {FREE_CAMERA_DOWN, PAD_BUTTON_A, 57, -1, -1, -1, 1.0f},           // space
    {FREE_CAMERA_FORWARD, -1, 17, 0, -1, -1, 1.0f},                   // W
    {FREE_CAMERA_BACK, -1, 31, 1, -1, -1, 1.0f},                      // S
    {FREE_CAMERA_LEFT, -1, 30, 3, -1, -1, 1.0f},                      // A
    {FREE_CAMERA_RIGHT, -1, 32, 2, -1, -1, 1.0f},                     // D
    {FREE_CAMERA_TURN_LEFT, -1, 75, 7, 1, -1, 1.0f},                  // keypad 4
    {FREE_CAMERA_TURN_RIGHT, -1, 77, 6, 0, -1, 1.0f},                 // keypad 6
    {FREE_CAMERA_PITCH_PLUS, -1, 72, 4, 2, -1, 1.0f},                 // keypad 8
    {FREE_CAMERA_PITCH_MINUS, -1, 80, 5, 3, -1, 1.0f},                // keypad 2
    {FREE_CAMERA_ROLL_PLUS, PAD_BUTTON_X, 18, -1, -1, -1, 1.0f},      // E
    {FREE_CAMERA_ROLL_MINUS, PAD_BUTTON_B, 16, -1, -1, -1, 1.0f},     // Q
    {FREE_CAMERA_LEVEL, PAD_RIGHT_STICK_PRESS, 76, -1, -1, 1, 1.0f},  // keypad 5
};

struct controller {
    free_camera_axis axes[FREE_CAMERA_AXIS_COUNT];
    float move_speed[3];  // along rvec, uvec, fvec
    float turn_speed[3];  // pitch, heading, roll
    float move_smoothing;
    float turn_smoothing;
    vector3 velocity;
    vector3 velocity_target;
    float rate[3];
    float rate_target[3];
    bool keyboard;
    bool mouse;
    bool keep_level;
    bool initialised;
    free_camera_switches switches;
};

controller make_controller()
{
    controller c{};
    std::copy(std::begin(k_default_axes), std::end(k_default_axes), c.axes);
    c.keyboard = c.mouse = true;
    c.switches.translate = c.switches.turn = true;
    return c;
}

controller g_cam = make_controller();

// The controls settings (sensitivity and inverted mouse look) at their
// defaults: nothing changes them yet.
constexpr float k_mouse_sensitivity = 1.0f;
constexpr bool k_mouse_invert_y = false;

float positive(float v)
{
    return v > 0.0f ? v : 0.0f;
}

float half_of(float v, bool negative_half)
{
    return negative_half ? positive(-v) : positive(v);
}

// Moves value toward target over the smoothing time tau.
float relax(float value, float target, float dt, float tau)
{
    if (tau < k_smoothing_off) {
        return target;
    }
    const float k = std::exp(-dt / tau);
    return k * (value - target) + target;
}

// Relaxes one velocity component and returns the distance it covers: the
// integral of a velocity decaying exponentially toward the target.
float relax_velocity(float* velocity, float target, float dt, float tau)
{
    if (tau < k_smoothing_off) {
        *velocity = target;
        return target * dt;
    }
    const float k = std::exp(-dt / tau);
    const float distance = (1.0f - k) * (*velocity - target) * tau + target * dt;
    *velocity = k * (*velocity - target) + target;
    return distance;
}

float not_near_zero(float v)
{
    return std::fabs(v) < 1e-4f ? 1.0f : v;
}

}  // namespace

free_camera_switches& free_camera_switch_state()
{
    return g_cam.switches;
}

void free_camera_init(float move_speed, float turn_speed, float move_smoothing, float turn_smoothing)
{
    for (int i = 0; i < 3; ++i) {
        g_cam.move_speed[i] = move_speed;
        g_cam.turn_speed[i] = turn_speed;
        g_cam.rate[i] = g_cam.rate_target[i] = 0.0f;
    }
    g_cam.move_smoothing = move_smoothing;
    g_cam.turn_smoothing = turn_smoothing;
    g_cam.velocity = g_cam.velocity_target = vector3{0.0f, 0.0f, 0.0f};
    std::copy(std::begin(k_default_axes), std::end(k_default_axes), g_cam.axes);
    g_cam.initialised = true;
}

void free_camera_keyboard_on()
{
    g_cam.keyboard = true;
}

void free_camera_keyboard_off()
{
    g_cam.keyboard = false;
}

void free_camera_mouse_on()
{
    g_cam.mouse = true;
}

void free_camera_mouse_off()
{
    g_cam.mouse = false;
}

void free_camera_level_on()
{
    g_cam.keep_level = true;
}

void free_camera_level_off()
{
    g_cam.keep_level = false;
}

void free_camera_set_axis_scale(int32_t axis, float scale)
{
    if (axis >= 0 && axis < FREE_CAMERA_AXIS_COUNT) {
        g_cam.axes[axis].scale = scale;
    }
}

float free_camera_axis_value(int32_t axis, uint32_t pad)
{
    if (axis < 0 || axis >= FREE_CAMERA_AXIS_COUNT) {
        return 0.0f;
    }
    const free_camera_axis& a = g_cam.axes[axis];
    float sum = 0.0f;
    if (a.pad_control != -1) {
        sum += input_button_value_dead_zone(pad, static_cast<uint32_t>(a.pad_control));
    }
    if (a.key != -1 && g_cam.keyboard && keyboard_key_state(a.key, nullptr)) {
        sum += 1.0f;
    }
    if (a.stick_half >= 0 && a.stick_half < 8) {
        float x = 0.0f;
        float y = 0.0f;
        input_stick(pad, static_cast<uint32_t>(a.stick_half / 4), &x, &y);
        const int32_t half = a.stick_half % 4;
        sum += half_of(half < 2 ? y : x, half % 2 == 1);
    }
    if (g_cam.mouse) {
        if (a.mouse_half >= 0 && a.mouse_half < 4) {
            int32_t dx = 0;
            int32_t dy = 0;
            mouse_get_delta(&dx, &dy, nullptr);
            // Screen y grows downward: moving the mouse away reads as y+.
            const float raw =
                a.mouse_half < 2 ? static_cast<float>(dx) : static_cast<float>(k_mouse_invert_y ? dy : -dy);
            const float v = std::clamp(raw * k_mouse_sensitivity * k_mouse_scale, -k_mouse_limit, k_mouse_limit);
            sum += half_of(v, a.mouse_half % 2 == 1);
        } else if (a.mouse_half == 4 || a.mouse_half == 5) {
            int32_t steps = 0;
            mouse_get_wheel_steps(&steps);
            if ((a.mouse_half == 4 && steps > 0) || (a.mouse_half == 5 && steps < 0)) {
                sum += 1.0f;
            }
        }
        if (a.mouse_button != -1 && mouse_button_down(a.mouse_button)) {
            sum += 1.0f;
        }
    }
    return sum * a.scale;
}

void free_camera_update(vector3* position, matrix33* frame, float dt, uint32_t pad, int32_t look_sign)
{
    const auto value = [pad](int32_t axis) { return free_camera_axis_value(axis, pad); };

    // Faster and slower.
    const float f = value(FREE_CAMERA_FASTER) + 1.0f;
    const float g = f / 5.0f + 1.3f;
    const float s = not_near_zero(value(FREE_CAMERA_SLOWER) + 1.0f);
    const float speed_r = g_cam.move_speed[0] * f / s;
    const float speed_f = g_cam.move_speed[2] * f / s;
    float speed_u = g_cam.move_speed[1];
    float turn[3] = {g_cam.turn_speed[0], g_cam.turn_speed[1], g_cam.turn_speed[2]};
    if (!g_cam.switches.fixed_speeds) {
        speed_u = speed_u * f / s;
        const float turn_divisor = not_near_zero(s / 2.0f + 0.5f);
        for (float& t : turn) {
            t = t * g / turn_divisor;
        }
    }

    if (g_cam.switches.translate && !keyboard_key_down(k_debug_key)) {
        const float along_r = (value(FREE_CAMERA_RIGHT) - value(FREE_CAMERA_LEFT)) * speed_r;
        const float along_u = (value(FREE_CAMERA_UP) - value(FREE_CAMERA_DOWN)) * speed_u;
        const float along_f = (value(FREE_CAMERA_FORWARD) - value(FREE_CAMERA_BACK)) * speed_f;
        const vector3 t{
            along_r * frame->rvec.x + along_u * frame->uvec.x + along_f * frame->fvec.x,
            along_r * frame->rvec.y + along_u * frame->uvec.y + along_f * frame->fvec.y,
            along_r * frame->rvec.z + along_u * frame->uvec.z + along_f * frame->fvec.z,
        };
        g_cam.velocity_target = t;
        const float tau = g_cam.move_smoothing;
        position->x += relax_velocity(&g_cam.velocity.x, t.x, dt, tau);
        position->y += relax_velocity(&g_cam.velocity.y, t.y, dt, tau);
        position->z += relax_velocity(&g_cam.velocity.z, t.z, dt, tau);
    }

    if (!g_cam.switches.turn) {
        return;
    }
    float pitch_target = (value(FREE_CAMERA_PITCH_PLUS) - value(FREE_CAMERA_PITCH_MINUS)) * turn[0] * 0.4f;
    if (look_sign == 0) {
        pitch_target = -pitch_target;
    }
    g_cam.rate_target[0] = pitch_target;
    g_cam.rate_target[1] = (value(FREE_CAMERA_TURN_RIGHT) - value(FREE_CAMERA_TURN_LEFT)) * turn[1];
    g_cam.rate_target[2] = (value(FREE_CAMERA_ROLL_PLUS) - value(FREE_CAMERA_ROLL_MINUS)) * turn[2];
    for (int i = 0; i < 3; ++i) {
        g_cam.rate[i] = relax(g_cam.rate[i], g_cam.rate_target[i], dt, g_cam.turn_smoothing);
    }

    float p = 0.0f;
    float b = 0.0f;
    float h = 0.0f;
    matrix_to_euler_angles(*frame, &p, &b, &h);
    p = std::clamp(p + g_cam.rate[0] * dt, -k_pitch_limit, k_pitch_limit);
    h += g_cam.rate[1] * dt;
    b += g_cam.rate[2] * dt;
    const float sp = std::sin(p);
    const float cp = std::cos(p);
    const float sb = std::sin(b);
    const float cb = std::cos(b);
    const float sh = std::sin(h);
    const float ch = std::cos(h);
    frame->rvec = {ch * cb + sh * sp * sb, cp * sb, -sh * cb + ch * sp * sb};
    frame->uvec = {sh * sp * cb - ch * sb, cp * cb, sh * sb + ch * sp * cb};
    frame->fvec = {sh * cp, -sp, ch * cp};
    matrix_orthonormalize(frame);

    if (g_cam.keep_level || value(FREE_CAMERA_LEVEL) != 0.0f) {
        matrix_set_from_fvec(frame, frame->fvec);
    }
}
