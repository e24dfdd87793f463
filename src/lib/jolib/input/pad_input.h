// The game pad as one device-independent record: sixteen controls and two
// sticks refreshed once a frame from the device pad_devices.h found, with
// press edges, release latches, auto-repeat pulses (first after 500 ms held,
// then every 150 ms), the same pulses for the four directions of each stick,
// and the time since the last pad input. Controls, sticks and the whole pad
// can be blocked for the rest of a frame. Main thread only.
//
// Sticks read x and y in -1..1, y positive upward.
#pragma once

#include <cstdint>

struct os_pad;

// Control numbers, the same for every device (pad_devices.cpp maps device
// inputs onto them).
enum pad_control_id : uint32_t {
    PAD_BUTTON_A = 0,  // bottom face button
    PAD_BUTTON_B = 1,  // right face button
    PAD_BUTTON_X = 2,  // left face button
    PAD_BUTTON_Y = 3,  // top face button
    PAD_LEFT_SHOULDER = 4,
    PAD_RIGHT_SHOULDER = 5,
    PAD_LEFT_TRIGGER = 6,  // 0..1
    PAD_RIGHT_TRIGGER = 7,
    PAD_DPAD_RIGHT = 8,
    PAD_DPAD_UP = 9,
    PAD_DPAD_LEFT = 10,
    PAD_DPAD_DOWN = 11,
    PAD_START = 12,
    PAD_BACK = 13,
    PAD_LEFT_STICK_PRESS = 14,
    PAD_RIGHT_STICK_PRESS = 15,
};
constexpr uint32_t PAD_CONTROL_COUNT = 16;

enum pad_stick_id : uint32_t {
    PAD_STICK_LEFT = 0,
    PAD_STICK_RIGHT = 1,
};
constexpr uint32_t PAD_STICK_COUNT = 2;

// Directions of a stick, each with its own repeat pulses.
enum pad_direction_id : uint32_t {
    PAD_DIRECTION_UP = 0,
    PAD_DIRECTION_DOWN = 1,
    PAD_DIRECTION_LEFT = 2,
    PAD_DIRECTION_RIGHT = 3,
};
constexpr uint32_t PAD_DIRECTION_COUNT = 4;
constexpr uint32_t PAD_KIND_XBOX_DI = 0;      // first-generation pad read as a joystick
constexpr uint32_t PAD_KIND_DUAL_ACTION = 1;  // vendor 0x046D, product 0xC216
constexpr uint32_t PAD_KIND_CONTROLLER = 2;   // a pad of the standard layout
constexpr uint32_t PAD_KIND_GENERIC = 3;      // anything else (and the reset value)

struct pad_control {
    float value;
    float previous;
    float threshold;          // down while value > threshold; also the dead zone of analogue reads
    int32_t repeat_interval;  // ms
    int32_t repeat_delay;     // ms
    int32_t press_time;
    int32_t repeat_time;
    uint8_t pressed;
    uint8_t pulse;
    uint8_t released;  // latched; cleared when read
    uint8_t held;
    uint8_t blocked;
};

struct pad_direction {
    int32_t press_time;  // -1 while the direction is not pushed
    int32_t repeat_time;
    uint8_t pulse;
};

struct pad_stick {
    float x;
    float y;
    float dead_zone;
    uint8_t invert_x;
    uint8_t invert_y;
    uint8_t zero_x;
    uint8_t zero_y;
    pad_direction directions[PAD_DIRECTION_COUNT];
};

/// The device behind a pad (pad_devices.h fills it).
struct pad_device {
    os_pad* handle;     // null when empty
    uint32_t buttons;   // of a device of unknown layout, at most 16
    uint32_t axes;      // at most 16
    uint32_t povs;      // 0 or 1
    bool rumble;        // it has motors
    uint8_t connected;  // the last read of a standard-layout pad succeeded
};

struct pad_record {
    pad_control controls[PAD_CONTROL_COUNT];
    pad_stick sticks[PAD_STICK_COUNT];
    float idle_seconds;
    uint8_t any_input;
    int32_t kind;
    pad_device device;
};

/// The program's pad.
pad_record& input_pad();

bool input_button_down(uint32_t pad, uint32_t control);
bool input_button_just_pressed(uint32_t pad, uint32_t control);
/// Pressed this frame or a repeat pulse fired this frame.
bool input_button_pulse(uint32_t pad, uint32_t control);
/// The released latch, which reading clears; false while blocked.
bool input_button_released(uint32_t pad, uint32_t control);
float input_button_value(uint32_t pad, uint32_t control);
float input_button_previous(uint32_t pad, uint32_t control);
/// The value rescaled past its threshold: 0 at the threshold, 1 at full.
float input_button_value_dead_zone(uint32_t pad, uint32_t control);
/// Dead-zoned stick with the zero and invert flags applied.
void input_stick(uint32_t pad, uint32_t stick, float* x, float* y);
/// Raw stick with the zero and invert flags applied.
void input_stick_raw(uint32_t pad, uint32_t stick, float* x, float* y);
bool input_stick_direction_pulse(uint32_t pad, uint32_t stick, uint32_t direction);
float input_get_threshold(uint32_t pad, uint32_t control);
void input_set_threshold(uint32_t pad, uint32_t control, float value);
bool input_stick_inverted_x(uint32_t pad, uint32_t stick);
void input_block_button(uint32_t pad, uint32_t control);
/// axis 0 x, 1 y.
void input_block_stick_axis(uint32_t pad, uint32_t stick, uint32_t axis);
void input_block_all();
bool input_all_blocked();
/// Clears values, times and flags of the controls and the sticks' positions,
/// zero flags, times and pulses.
void input_pad_clear(uint32_t pad);
/// The per-frame update; returns the seconds added to the idle time.
float input_update();
bool input_vibration_enabled();
/// Off also stops both motors of pad 0.
void input_set_vibration_enabled(bool on);
/// Motor speeds 0..1, passed on while vibration is enabled (else 0 and 0).
void input_vibrate(uint32_t pad, float left, float right);
/// While on, idle time does not grow.
void input_set_idle_suspended(bool on);
void input_init();
void input_shutdown();

/// Back to the reset values (controls, sticks, device emptied, kind 3).
void input_pad_reset(pad_record* pad);
