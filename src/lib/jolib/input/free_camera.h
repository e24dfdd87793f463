// A camera that flies freely under keyboard, mouse and pad control: it moves
// along its own axes and turns by pitch, heading and roll, with exponential
// smoothing of the velocity and of the turn rates. Fifteen input axes each
// sum a pad control, a key, a stick half-axis, a mouse half-axis and a mouse
// button. The speeds, smoothing state and switches are process-wide; the
// caller owns the camera's position and frame and passes them every frame.
// Main thread only.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

/// One input axis (28 bytes). -1 marks an input it does not use.
struct free_camera_axis {
    int32_t axis;
    int32_t pad_control;
    int32_t key;         // scan code
    int32_t stick_half;  // 0 left y+, 1 left y-, 2 left x+, 3 left x-, 4..7 the same on the right stick
    int32_t mouse_half;  // 0 x+, 1 x-, 2 y+, 3 y-, 4 wheel up, 5 wheel down
    int32_t mouse_button;
    float scale;
};
static_assert(sizeof(free_camera_axis) == 28);

// The input axes, by what each drives.
enum free_camera_axis_id : int32_t {
    FREE_CAMERA_FASTER = 0,
    FREE_CAMERA_SLOWER = 1,
    FREE_CAMERA_UP = 2,  // along uvec
    FREE_CAMERA_DOWN = 3,
    FREE_CAMERA_FORWARD = 4,  // along fvec
    FREE_CAMERA_BACK = 5,
    FREE_CAMERA_LEFT = 6,  // along -rvec
    FREE_CAMERA_RIGHT = 7,
    FREE_CAMERA_TURN_LEFT = 8,
    FREE_CAMERA_TURN_RIGHT = 9,
    FREE_CAMERA_PITCH_PLUS = 10,
    FREE_CAMERA_PITCH_MINUS = 11,
    FREE_CAMERA_ROLL_PLUS = 12,
    FREE_CAMERA_ROLL_MINUS = 13,
    FREE_CAMERA_LEVEL = 14,  // levels the camera while held
};
constexpr int32_t FREE_CAMERA_AXIS_COUNT = 15;

/// Switches the controller keeps besides the three that have their own calls.
struct free_camera_switches {
    bool translate;     // on at load
    bool turn;          // on at load
    bool fixed_speeds;  // off at load: up and turn speeds ignore faster/slower
};
free_camera_switches& free_camera_switch_state();

/// Speeds in units and radians per second; smoothing times in seconds.
void free_camera_init(float move_speed, float turn_speed, float move_smoothing, float turn_smoothing);
void free_camera_keyboard_on();
void free_camera_keyboard_off();
void free_camera_mouse_on();
void free_camera_mouse_off();
void free_camera_level_on();
void free_camera_level_off();
void free_camera_set_axis_scale(int32_t axis, float scale);
float free_camera_axis_value(int32_t axis, uint32_t pad);
/// Advances the camera by dt seconds. look_sign 0 negates the pitch input.
void free_camera_update(vector3* position, matrix33* frame, float dt, uint32_t pad, int32_t look_sign);
