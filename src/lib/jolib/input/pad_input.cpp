#include "lib/jolib/input/pad_input.h"

#include <cmath>

#include "lib/jolib/input/pad_devices.h"
#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/time/time_source.h"

namespace {

constexpr int32_t k_direction_delay_ms = 500;
constexpr int32_t k_direction_interval_ms = 150;

pad_record g_pad;
bool g_all_blocked = false;
bool g_vibration = true;
bool g_idle_started = false;
bool g_idle_suspended = false;
int32_t g_idle_last = 0;

bool connected(uint32_t pad)
{
    return pad < pad_count();
}

bool control_ok(uint32_t pad, uint32_t control)
{
    return connected(pad) && control < PAD_CONTROL_COUNT;
}

float sign(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

float dead_zoned(float axis, float dead_zone)
{
    if (std::fabs(axis) < dead_zone) {
        return 0.0f;
    }
    // A dead zone of the whole range leaves nothing to scale.
    if (dead_zone >= 1.0f) {
        return 0.0f;
    }
    return (axis - sign(axis) * dead_zone) / (1.0f - dead_zone);
}

// Wrapping difference of two millisecond times.
int32_t since(int32_t now, int32_t then)
{
    return static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then));
}

void update_direction(pad_direction* d, float push, int32_t now)
{
    d->pulse = 0;
    if (push > 0.5f) {
        if (d->press_time == -1) {
            d->press_time = d->repeat_time = now;
            d->pulse = 1;
        } else if (since(now, d->press_time) > k_direction_delay_ms &&
                   since(now, d->repeat_time) > k_direction_interval_ms) {
            d->pulse = 1;
            d->repeat_time = now;
        }
    } else {
        d->press_time = d->repeat_time = -1;
    }
}

void reset_direction(pad_direction* d)
{
    d->press_time = d->repeat_time = -1;
    d->pulse = 0;
}

}  // namespace

pad_record& input_pad()
{
    return g_pad;
}

void input_pad_reset(pad_record* pad)
{
    for (pad_control& c : pad->controls) {
        c = pad_control{};
        c.repeat_interval = 150;
        c.repeat_delay = 500;
    }
    for (pad_stick& s : pad->sticks) {
        s = pad_stick{};
        for (pad_direction& d : s.directions) {
            reset_direction(&d);
        }
    }
    pad->idle_seconds = 0.0f;
    pad->any_input = 0;
    pad->device = pad_device{};
    pad->kind = PAD_KIND_GENERIC;
}

bool input_button_down(uint32_t pad, uint32_t control)
{
    if (!control_ok(pad, control)) {
        return false;
    }
    const pad_control& c = g_pad.controls[control];
    return c.value > c.threshold && c.blocked == 0;
}

bool input_button_just_pressed(uint32_t pad, uint32_t control)
{
    return control_ok(pad, control) && g_pad.controls[control].pressed != 0 && g_pad.controls[control].blocked == 0;
}

bool input_button_pulse(uint32_t pad, uint32_t control)
{
    return control_ok(pad, control) && g_pad.controls[control].pulse != 0 && g_pad.controls[control].blocked == 0;
}

bool input_button_released(uint32_t pad, uint32_t control)
{
    if (!control_ok(pad, control) || g_pad.controls[control].blocked != 0) {
        return false;
    }
    const bool released = g_pad.controls[control].released != 0;
    g_pad.controls[control].released = 0;
    return released;
}

float input_button_value(uint32_t pad, uint32_t control)
{
    if (!control_ok(pad, control) || g_pad.controls[control].blocked != 0) {
        return 0.0f;
    }
    return g_pad.controls[control].value;
}

float input_button_previous(uint32_t pad, uint32_t control)
{
    return control_ok(pad, control) ? g_pad.controls[control].previous : 0.0f;
}

float input_button_value_dead_zone(uint32_t pad, uint32_t control)
{
    if (!control_ok(pad, control) || g_pad.controls[control].blocked != 0) {
        return 0.0f;
    }
    const pad_control& c = g_pad.controls[control];
    // A threshold of 1 (or more) lets nothing through; scaling by 1 - 1
    // would divide by zero.
    if (c.threshold >= 1.0f) {
        return 0.0f;
    }
    const float past = std::fabs(c.value) - c.threshold;
    return (past > 0.0f ? past : 0.0f) * sign(c.value) / (1.0f - c.threshold);
}

void input_stick(uint32_t pad, uint32_t stick, float* x, float* y)
{
    float ox = 0.0f;
    float oy = 0.0f;
    if (connected(pad) && stick < PAD_STICK_COUNT) {
        const pad_stick& s = g_pad.sticks[stick];
        ox = s.zero_x != 0 ? 0.0f : dead_zoned(s.x, s.dead_zone);
        oy = s.zero_y != 0 ? 0.0f : dead_zoned(s.y, s.dead_zone);
        ox = s.invert_x != 0 ? -ox : ox;
        oy = s.invert_y != 0 ? -oy : oy;
    }
    *x = ox;
    *y = oy;
}

void input_stick_raw(uint32_t pad, uint32_t stick, float* x, float* y)
{
    float ox = 0.0f;
    float oy = 0.0f;
    if (connected(pad) && stick < PAD_STICK_COUNT) {
        const pad_stick& s = g_pad.sticks[stick];
        ox = s.zero_x != 0 ? 0.0f : (s.invert_x != 0 ? -s.x : s.x);
        oy = s.zero_y != 0 ? 0.0f : (s.invert_y != 0 ? -s.y : s.y);
    }
    *x = ox;
    *y = oy;
}

bool input_stick_direction_pulse(uint32_t pad, uint32_t stick, uint32_t direction)
{
    return connected(pad) && stick < PAD_STICK_COUNT && direction < PAD_DIRECTION_COUNT &&
           g_pad.sticks[stick].directions[direction].pulse != 0;
}

float input_get_threshold(uint32_t pad, uint32_t control)
{
    return pad == 0 && control < PAD_CONTROL_COUNT ? g_pad.controls[control].threshold : 0.0f;
}

void input_set_threshold(uint32_t pad, uint32_t control, float value)
{
    if (pad == 0 && control < PAD_CONTROL_COUNT) {
        g_pad.controls[control].threshold = value;
    }
}

bool input_stick_inverted_x(uint32_t pad, uint32_t stick)
{
    return pad == 0 && stick < PAD_STICK_COUNT && g_pad.sticks[stick].invert_x != 0;
}

void input_block_button(uint32_t pad, uint32_t control)
{
    if (pad == 0 && control < PAD_CONTROL_COUNT) {
        g_pad.controls[control].blocked = 1;
    }
}

void input_block_stick_axis(uint32_t pad, uint32_t stick, uint32_t axis)
{
    if (pad != 0 || stick >= PAD_STICK_COUNT) {
        return;
    }
    if (axis == 0) {
        g_pad.sticks[stick].zero_x = 1;
    } else if (axis == 1) {
        g_pad.sticks[stick].zero_y = 1;
    }
}

void input_block_all()
{
    for (pad_control& c : g_pad.controls) {
        c.blocked = 1;
    }
    for (pad_stick& s : g_pad.sticks) {
        s.zero_x = s.zero_y = 1;
    }
    g_all_blocked = true;
}

bool input_all_blocked()
{
    return g_all_blocked;
}

void input_pad_clear(uint32_t pad)
{
    if (pad != 0) {
        return;
    }
    for (pad_control& c : g_pad.controls) {
        c.value = c.previous = 0.0f;
        c.press_time = c.repeat_time = 0;
        c.pressed = c.pulse = c.released = c.held = c.blocked = 0;
    }
    for (pad_stick& s : g_pad.sticks) {
        s.x = s.y = 0.0f;
        s.zero_x = s.zero_y = 0;
        for (pad_direction& d : s.directions) {
            reset_direction(&d);
        }
    }
}

float input_update()
{
    const int32_t now = time_source_ms();

    g_all_blocked = false;
    for (pad_control& c : g_pad.controls) {
        c.blocked = 0;
    }
    for (pad_stick& s : g_pad.sticks) {
        s.zero_x = s.zero_y = 0;
    }
    pad_poll();
    g_pad.any_input = 0;
    const bool is_connected = connected(0);

    for (pad_stick& s : g_pad.sticks) {
        float x = dead_zoned(s.x, s.dead_zone);
        float y = dead_zoned(s.y, s.dead_zone);
        if (s.zero_x != 0) {
            x = 0.0f;
        }
        if (s.zero_y != 0) {
            y = 0.0f;
            reset_direction(&s.directions[PAD_DIRECTION_UP]);
            reset_direction(&s.directions[PAD_DIRECTION_DOWN]);
        }
        x = s.invert_x != 0 ? -x : x;
        y = s.invert_y != 0 ? -y : y;
        update_direction(&s.directions[PAD_DIRECTION_UP], y, now);
        update_direction(&s.directions[PAD_DIRECTION_DOWN], -y, now);
        update_direction(&s.directions[PAD_DIRECTION_LEFT], -x, now);
        update_direction(&s.directions[PAD_DIRECTION_RIGHT], x, now);
        if (x != 0.0f || y != 0.0f) {
            g_pad.any_input = 1;
        }
    }

    for (pad_control& c : g_pad.controls) {
        const bool active = is_connected && c.value > c.threshold && c.blocked == 0;
        if (c.held != 0 && !active) {
            c.released = 1;
        }
        if (c.held == 0 && active) {
            c.pressed = c.pulse = 1;
            c.press_time = c.repeat_time = now;
        } else {
            c.pressed = c.pulse = 0;
            if (active && since(now, c.press_time) > c.repeat_delay && since(now, c.repeat_time) > c.repeat_interval) {
                c.pulse = 1;
                c.repeat_time = now;
            }
        }
        c.held = active ? 1 : 0;
        if (active) {
            g_pad.any_input = 1;
        }
    }

    float added = 0.0f;
    if (!g_idle_started) {
        g_idle_started = true;
    } else if (g_pad.any_input != 0) {
        g_pad.idle_seconds = 0.0f;
    } else if (!g_idle_suspended) {
        // Counted as an unsigned difference, so a wrap of the millisecond
        // counter does not make it negative.
        added = static_cast<float>(static_cast<uint32_t>(now) - static_cast<uint32_t>(g_idle_last)) / 1000.0f;
        g_pad.idle_seconds += added;
    }
    g_idle_last = now;
    return added;
}

bool input_vibration_enabled()
{
    return g_vibration;
}

void input_set_vibration_enabled(bool on)
{
    g_vibration = on;
    if (!on) {
        pad_set_vibration(0, 0.0f, 0.0f);
    }
}

void input_vibrate(uint32_t pad, float left, float right)
{
    call_trace_append("input_vibrate");
    pad_set_vibration(pad, g_vibration ? left : 0.0f, g_vibration ? right : 0.0f);
}

void input_set_idle_suspended(bool on)
{
    g_idle_suspended = on;
}

void input_init()
{
    input_pad_reset(&g_pad);
    g_idle_started = false;
    pad_devices_init();
}

void input_shutdown()
{
    pad_devices_release();
    input_pad_reset(&g_pad);
}
