// The game pad as one device-independent record: sixteen controls and two
// sticks refreshed once a frame from the device pad_devices.h found, with
// press edges, release latches, auto-repeat pulses (first after 500 ms held,
// then every 150 ms), the same pulses for the four directions of each stick,
// and the time since the last pad input. Controls, sticks and the whole pad
// can be blocked for the rest of a frame. Main thread only.
//
// Controls: 0 A, 1 B, 2 X, 3 Y, 4 left shoulder, 5 right shoulder, 6 and 7
// the left and right triggers (0..1), 8 pad right, 9 up, 10 left, 11 down,
// 12 start, 13 back, 14 and 15 the left and right stick presses.
// Sticks: 0 left, 1 right; x and y in -1..1, y positive upward.
// Directions of a stick: 0 up, 1 down, 2 left, 3 right.
#pragma once

#include <cstdint>

struct os_pad;

constexpr uint32_t PAD_CONTROL_COUNT = 16;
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
    pad_direction directions[4];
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
    pad_stick sticks[2];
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
