#include "lib/jolib/input/pad_devices.h"

#include <algorithm>
#include <cmath>

#include "lib/jolib/input/pad_input.h"
#include "lib/jolib/util/time/time_source.h"
#include "platform/window/window.h"

namespace {

// The system ends a rumble after its duration; while one is wanted it is
// asked for again before that.
constexpr uint32_t k_rumble_ms = 1000;
constexpr int32_t k_rumble_reissue_ms = 500;

struct devices_state {
    uint32_t count;
    bool listener_registered;
    bool enumerate_requested;
    uint8_t (*auto_detect)();
    float rumble_left;
    float rumble_right;
    bool rumbling;
    int32_t rumble_time;
};

devices_state g_dev;

bool auto_detect_on()
{
    return g_dev.auto_detect == nullptr || g_dev.auto_detect() != 0;
}

void pad_devices_listener(const os_message& m)
{
    if (m.kind == os_message_kind::device_change && g_dev.count == 0 && auto_detect_on()) {
        g_dev.enumerate_requested = true;
    }
}

void enumerate()
{
    if (g_dev.count > 0 || !os_pads_init()) {
        return;
    }
    pad_record& pad = input_pad();
    const int32_t devices = os_pad_device_count();
    for (int32_t i = 0; i < devices; ++i) {
        os_pad_info info{};
        os_pad* handle = os_pad_open(i, &info);
        if (handle == nullptr) {
            continue;
        }
        pad.device = pad_device{};
        pad.device.handle = handle;
        pad.device.rumble = info.rumble;
        if (info.game_controller) {
            pad.kind = PAD_KIND_CONTROLLER;
            pad.sticks[PAD_STICK_LEFT].dead_zone = pad.sticks[PAD_STICK_RIGHT].dead_zone = 0.3f;
        } else {
            pad.kind = pad_kind_for(info.vendor, info.product);
            pad.device.buttons = std::min<uint32_t>(info.buttons, 16);
            pad.device.axes = std::min<uint32_t>(info.axes, 16);
            pad.device.povs = std::min<uint32_t>(info.hats, 1);
            pad.sticks[PAD_STICK_LEFT].dead_zone = pad.sticks[PAD_STICK_RIGHT].dead_zone = 0.25f;
        }
        g_dev.count = 1;
        return;
    }
}

void drop_pad()
{
    pad_record& pad = input_pad();
    os_pad_close(pad.device.handle);
    input_pad_reset(&pad);
    g_dev.rumbling = false;
    g_dev.count = g_dev.count > 0 ? g_dev.count - 1 : 0;
    if (g_dev.count == 0) {
        enumerate();
    }
}

void copy_previous(pad_record* pad)
{
    for (pad_control& c : pad->controls) {
        c.previous = c.value;
    }
}

void read_controller(pad_record* pad)
{
    os_pad_controller_state s{};
    if (!os_pad_read_controller(pad->device.handle, &s)) {
        input_pad_clear(0);
        pad->device.connected = 0;
        drop_pad();
        return;
    }
    pad->device.connected = 1;
    copy_previous(pad);
    for (uint32_t i = 0; i < PAD_CONTROL_COUNT; ++i) {
        pad->controls[i].value = s.buttons[i] != 0 ? 1.0f : 0.0f;
    }
    pad->controls[PAD_LEFT_TRIGGER].value = static_cast<float>(s.left_trigger) / 255.0f;
    pad->controls[PAD_RIGHT_TRIGGER].value = static_cast<float>(s.right_trigger) / 255.0f;
    pad->sticks[PAD_STICK_LEFT].x = static_cast<float>(s.thumb_lx) / 32768.0f;
    pad->sticks[PAD_STICK_LEFT].y = static_cast<float>(s.thumb_ly) / 32768.0f;
    pad->sticks[PAD_STICK_RIGHT].x = static_cast<float>(s.thumb_rx) / 32768.0f;
    pad->sticks[PAD_STICK_RIGHT].y = static_cast<float>(s.thumb_ry) / 32768.0f;
}

void read_joystick(pad_record* pad)
{
    os_pad_joystick_state s{};
    if (!os_pad_read_joystick(pad->device.handle, &s)) {
        drop_pad();
        return;
    }
    copy_previous(pad);
    pad_map_joystick(pad, s.buttons, pad->device.buttons, s.axes, pad->device.axes, pad->device.povs > 0, s.pov);
}

float button_value(uint8_t b)
{
    return static_cast<float>(b) / 128.0f;
}

float axis_value(uint32_t a)
{
    return static_cast<float>(a) / 65535.0f * 2.0f - 1.0f;
}

float trigger_value(uint32_t a)
{
    return static_cast<float>(a) / 65535.0f;
}

}  // namespace

int32_t pad_kind_for(uint16_t vendor, uint16_t product)
{
    if (vendor == 0x045E && (product == 0x0285 || product == 0x0289 || product == 0x0202)) {
        return PAD_KIND_XBOX_DI;
    }
    if (vendor == 0x046D && product == 0xC216) {
        return PAD_KIND_DUAL_ACTION;
    }
    return PAD_KIND_GENERIC;
}

void pad_map_pov(pad_record* pad, uint32_t pov)
{
    float right = 0.0f;
    float up = 0.0f;
    float left = 0.0f;
    float down = 0.0f;
    if ((pov >> 16) != 0xFFFF) {
        const uint32_t d = pov / 100;
        right = d >= 1 && d <= 179 ? 1.0f : 0.0f;
        up = d < 90 || d > 270 ? 1.0f : 0.0f;
        left = d > 180 ? 1.0f : 0.0f;
        down = d >= 91 && d <= 269 ? 1.0f : 0.0f;
    }
    pad->controls[PAD_DPAD_RIGHT].value = right;
    pad->controls[PAD_DPAD_UP].value = up;
    pad->controls[PAD_DPAD_LEFT].value = left;
    pad->controls[PAD_DPAD_DOWN].value = down;
}

void pad_map_joystick(pad_record* pad, const uint8_t* buttons, uint32_t button_count, const uint32_t* axes,
                      uint32_t axis_count, bool has_pov, uint32_t pov)
{
    if (pad->kind == PAD_KIND_XBOX_DI) {
        static constexpr uint32_t k_buttons[10] = {
            PAD_BUTTON_A,      PAD_BUTTON_B, PAD_BUTTON_X, PAD_BUTTON_Y,         PAD_RIGHT_SHOULDER,
            PAD_LEFT_SHOULDER, PAD_START,    PAD_BACK,     PAD_LEFT_STICK_PRESS, PAD_RIGHT_STICK_PRESS};
        for (uint32_t i = 0; i < 10 && i < button_count; ++i) {
            pad->controls[k_buttons[i]].value = button_value(buttons[i]);
        }
        if (axis_count > 0)
            pad->sticks[PAD_STICK_RIGHT].y = axis_value(axes[0]);
        if (axis_count > 1)
            pad->sticks[PAD_STICK_RIGHT].x = axis_value(axes[1]);
        if (axis_count > 2)
            pad->sticks[PAD_STICK_LEFT].y = axis_value(axes[2]);
        if (axis_count > 3)
            pad->sticks[PAD_STICK_LEFT].x = axis_value(axes[3]);
        if (axis_count > 4)
            pad->controls[PAD_RIGHT_TRIGGER].value = trigger_value(axes[4]);
        if (axis_count > 5)
            pad->controls[PAD_LEFT_TRIGGER].value = trigger_value(axes[5]);
        if (has_pov) {
            pad_map_pov(pad, pov);
        }
        return;
    }

    if (button_count >= 8) {
        static constexpr uint32_t k_first[8] = {PAD_BUTTON_X,     PAD_BUTTON_A,      PAD_BUTTON_B,
                                                PAD_BUTTON_Y,     PAD_LEFT_SHOULDER, PAD_RIGHT_SHOULDER,
                                                PAD_LEFT_TRIGGER, PAD_RIGHT_TRIGGER};
        for (uint32_t i = 0; i < 8; ++i) {
            pad->controls[k_first[i]].value = button_value(buttons[i]);
        }
    }
    if (button_count >= 12) {
        static constexpr uint32_t k_second[4] = {PAD_BACK, PAD_START, PAD_LEFT_STICK_PRESS, PAD_RIGHT_STICK_PRESS};
        for (uint32_t i = 0; i < 4; ++i) {
            pad->controls[k_second[i]].value = button_value(buttons[8 + i]);
        }
    }
    const float y_sign = pad->kind == PAD_KIND_DUAL_ACTION ? -1.0f : 1.0f;
    if (axis_count >= 2) {
        pad->sticks[PAD_STICK_RIGHT].y = y_sign * axis_value(axes[0]);
        pad->sticks[PAD_STICK_RIGHT].x = axis_value(axes[1]);
    }
    if (axis_count >= 4) {
        pad->sticks[PAD_STICK_LEFT].y = y_sign * axis_value(axes[2]);
        pad->sticks[PAD_STICK_LEFT].x = axis_value(axes[3]);
    }
    if (has_pov) {
        pad_map_pov(pad, pov);
    } else if (button_count >= 16) {
        static constexpr uint32_t k_dpad[4] = {PAD_DPAD_RIGHT, PAD_DPAD_UP, PAD_DPAD_LEFT, PAD_DPAD_DOWN};
        for (uint32_t i = 0; i < 4; ++i) {
            pad->controls[k_dpad[i]].value = button_value(buttons[12 + i]);
        }
    }
}

void pad_devices_init()
{
    if (!g_dev.listener_registered) {
        g_dev.listener_registered = os_add_window_listener(pad_devices_listener);
    }
    g_dev.count = 0;
    g_dev.enumerate_requested = false;
    g_dev.rumbling = false;
    enumerate();
}

void pad_devices_release()
{
    pad_record& pad = input_pad();
    if (pad.device.handle != nullptr) {
        os_pad_rumble(pad.device.handle, 0.0f, 0.0f, 0);
        os_pad_close(pad.device.handle);
        pad.device.handle = nullptr;
    }
    g_dev.count = 0;
    g_dev.rumbling = false;
}

uint32_t pad_count()
{
    return g_dev.count;
}

bool pad_connected(uint32_t pad)
{
    if (pad >= g_dev.count) {
        return false;
    }
    const pad_record& p = input_pad();
    if (p.kind == PAD_KIND_CONTROLLER) {
        return p.device.connected != 0;
    }
    return os_pad_attached(p.device.handle);
}

void pad_poll()
{
    if (g_dev.enumerate_requested && g_dev.count == 0) {
        enumerate();
    }
    g_dev.enumerate_requested = false;
    if (g_dev.count == 0) {
        return;
    }
    os_pads_update();
    pad_record& pad = input_pad();
    if (pad.kind == PAD_KIND_CONTROLLER) {
        read_controller(&pad);
    } else {
        read_joystick(&pad);
    }
    if (g_dev.rumbling && g_dev.count > 0) {
        const int32_t now = time_source_ms();
        if (static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(g_dev.rumble_time)) >=
            k_rumble_reissue_ms) {
            os_pad_rumble(input_pad().device.handle, g_dev.rumble_left, g_dev.rumble_right, k_rumble_ms);
            g_dev.rumble_time = now;
        }
    }
}

void pad_set_vibration(uint32_t pad, float left, float right)
{
    left = std::clamp(left, 0.0f, 1.0f);
    right = std::clamp(right, 0.0f, 1.0f);
    if (pad >= g_dev.count) {
        return;
    }
    pad_record& p = input_pad();
    if (p.kind != PAD_KIND_CONTROLLER) {
        if (!p.device.rumble) {
            return;
        }
        // A force with no share on either motor stops the effect altogether.
        if (std::fabs(left) < 0.0001f || std::fabs(right) < 0.0001f) {
            left = right = 0.0f;
        }
    }
    // The two motors stand for the two force axes: each gets its own share.
    os_pad_rumble(p.device.handle, left, right, left > 0.0f || right > 0.0f ? k_rumble_ms : 0);
    g_dev.rumbling = left > 0.0f || right > 0.0f;
    g_dev.rumble_left = left;
    g_dev.rumble_right = right;
    g_dev.rumble_time = time_source_ms();
}

void pad_devices_set_auto_detect(uint8_t (*query)())
{
    g_dev.auto_detect = query;
}
