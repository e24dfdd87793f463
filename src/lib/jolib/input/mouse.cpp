#include "lib/jolib/input/mouse.h"

#include "lib/jolib/util/start/jolib.h"
#include "lib/jolib/util/time/time_source.h"
#include "platform/os/os.h"
#include "platform/window/window.h"

namespace {

constexpr int32_t k_double_click_ms = 400;
constexpr int32_t k_wheel_step = 120;

struct button_record {
    int32_t last_press_time;
    bool pressed;
    bool released;
    bool double_click;
    bool down;
    bool blocked;
};

struct mouse_state {
    button_record buttons[MOUSE_BUTTON_COUNT];
    int32_t x, y;
    int32_t dx, dy;
    bool outside;
    int32_t raw_x_acc, raw_y_acc;
    int32_t raw_x, raw_y;
    bool raw_registered;
    int32_t wheel_total;
    int32_t last_wheel_total;
    int32_t wheel_delta;
    int32_t wheel_remainder;
    int32_t wheel_steps;
    bool recentre;
    bool captured;
    bool initialised;
};

mouse_state g_mouse;
// Guards the raw accumulators, the wheel total and the button records between
// the window listener and the frame update.
os_critical_section g_lock;

bool mouse_enabled()
{
    return (jolib_get_settings().flags & JOLIB_FLAG_MOUSE) != 0;
}

bool mouse_valid(int32_t button)
{
    return button >= 0 && button < MOUSE_BUTTON_COUNT;
}

void button_event(int32_t button, bool down, int32_t now)
{
    button_record& b = g_mouse.buttons[button];
    if (b.down == down) {
        return;
    }
    if (down) {
        b.pressed = true;
        // Difference of wrapping millisecond times.
        const int32_t since =
            static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(b.last_press_time));
        if (since >= 0 && since < k_double_click_ms) {
            b.double_click = true;
        }
        b.last_press_time = now;
    } else {
        b.released = true;
    }
    b.down = down;
}

void mouse_listener(const os_message& m)
{
    g_lock.enter();
    switch (m.kind) {
        case os_message_kind::mouse_motion:
            if (g_mouse.raw_registered) {
                g_mouse.raw_x_acc += m.dx;
                g_mouse.raw_y_acc += m.dy;
            }
            break;
        case os_message_kind::mouse_button_down:
        case os_message_kind::mouse_button_up:
            if (m.button >= 0 && m.button <= 4) {
                button_event(m.button, m.kind == os_message_kind::mouse_button_down, time_source_ms());
            }
            break;
        case os_message_kind::mouse_wheel:
            g_mouse.wheel_total += m.wheel;
            break;
        default:
            break;
    }
    g_lock.leave();
}

void clear_buttons(bool also_down)
{
    for (button_record& b : g_mouse.buttons) {
        b.pressed = b.released = b.double_click = b.blocked = false;
        if (also_down) {
            b.down = false;
        }
    }
}

}  // namespace

void mouse_init()
{
    g_lock.enter();
    for (button_record& b : g_mouse.buttons) {
        b = button_record{};
    }
    // A first click must not count as the second half of a double click.
    for (button_record& b : g_mouse.buttons) {
        b.last_press_time = time_source_ms() - k_double_click_ms;
    }
    g_lock.leave();
    if (!g_mouse.initialised) {
        os_add_window_listener(mouse_listener);
        g_mouse.initialised = true;
    }
}

void mouse_register_raw_input()
{
    if (!mouse_enabled()) {
        return;
    }
    g_lock.enter();
    g_mouse.raw_registered = true;
    g_mouse.raw_x_acc = g_mouse.raw_y_acc = 0;
    g_mouse.raw_x = g_mouse.raw_y = 0;
    g_lock.leave();
}

void mouse_update()
{
    if (!mouse_enabled()) {
        return;
    }
    g_lock.enter();
    for (button_record& b : g_mouse.buttons) {
        b.blocked = false;
    }

    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    if (os_mouse_client_position(&x, &y) && os_window_client_size(&w, &h)) {
        g_mouse.outside = x < 0 || y < 0 || x >= w || y >= h;
        x = x < 0 ? 0 : (x > w ? w : x);
        y = y < 0 ? 0 : (y > h ? h : y);
        g_mouse.dx = x - g_mouse.x;
        g_mouse.dy = y - g_mouse.y;
        g_mouse.x = x;
        g_mouse.y = y;
    }

    g_mouse.raw_x = g_mouse.raw_x_acc;
    g_mouse.raw_y = g_mouse.raw_y_acc;
    g_mouse.raw_x_acc = g_mouse.raw_y_acc = 0;

    const int32_t now = time_source_ms();
    const int32_t delta = g_mouse.wheel_total - g_mouse.last_wheel_total;
    g_mouse.wheel_delta = delta;
    button_event(5, delta > 0, now);
    button_event(6, delta < 0, now);
    g_mouse.last_wheel_total = g_mouse.wheel_total;

    // A turn of the wheel the other way drops the part-step left over.
    int32_t f = delta + g_mouse.wheel_remainder;
    if (delta != 0 && (delta > 0) != (g_mouse.wheel_remainder > 0) && g_mouse.wheel_remainder != 0) {
        f = delta;
    }
    g_mouse.wheel_steps = f / k_wheel_step;
    g_mouse.wheel_remainder = f - g_mouse.wheel_steps * k_wheel_step;

    if (g_mouse.recentre && os_window_is_active() && w > 0 && h > 0) {
        g_mouse.x = w / 2;
        g_mouse.y = h / 2;
        os_mouse_warp(g_mouse.x, g_mouse.y);
    }
    g_lock.leave();
}

void mouse_clear_edges()
{
    if (!mouse_enabled()) {
        return;
    }
    g_lock.enter();
    clear_buttons(false);
    g_lock.leave();
}

void mouse_flush()
{
    if (!mouse_enabled()) {
        return;
    }
    g_lock.enter();
    clear_buttons(true);
    g_lock.leave();
}

void mouse_get_position(int32_t* x, int32_t* y, int32_t* wheel)
{
    if (!mouse_enabled()) {
        return;
    }
    if (x != nullptr) {
        *x = g_mouse.x;
    }
    if (y != nullptr) {
        *y = g_mouse.y;
    }
    if (wheel != nullptr) {
        *wheel = g_mouse.wheel_total;
    }
}

void mouse_get_delta(int32_t* x, int32_t* y, int32_t* wheel)
{
    if (!mouse_enabled()) {
        return;
    }
    if (x != nullptr) {
        *x = g_mouse.dx;
    }
    if (y != nullptr) {
        *y = g_mouse.dy;
    }
    if (wheel != nullptr) {
        *wheel = g_mouse.wheel_delta;
    }
}

void mouse_get_movement(int32_t* x, int32_t* y, int32_t* wheel)
{
    if (!mouse_enabled()) {
        return;
    }
    if (x != nullptr) {
        *x = g_mouse.raw_registered ? g_mouse.raw_x : g_mouse.dx;
    }
    if (y != nullptr) {
        *y = g_mouse.raw_registered ? g_mouse.raw_y : g_mouse.dy;
    }
    if (wheel != nullptr) {
        *wheel = g_mouse.wheel_delta;
    }
}

void mouse_get_wheel_steps(int32_t* steps)
{
    if (mouse_enabled() && steps != nullptr) {
        *steps = g_mouse.wheel_steps;
    }
}

bool mouse_button_down(int32_t button)
{
    return mouse_enabled() && mouse_valid(button) && g_mouse.buttons[button].down && !g_mouse.buttons[button].blocked;
}

bool mouse_button_pressed(int32_t button)
{
    return mouse_enabled() && mouse_valid(button) && g_mouse.buttons[button].pressed &&
           !g_mouse.buttons[button].blocked;
}

bool mouse_button_released(int32_t button)
{
    return mouse_enabled() && mouse_valid(button) && g_mouse.buttons[button].released &&
           !g_mouse.buttons[button].blocked;
}

bool mouse_button_double_clicked(int32_t button)
{
    return mouse_enabled() && mouse_valid(button) && g_mouse.buttons[button].double_click &&
           !g_mouse.buttons[button].blocked;
}

bool mouse_outside()
{
    return mouse_enabled() && g_mouse.outside;
}

void mouse_set_recentre(bool on)
{
    g_mouse.recentre = on;
}

bool mouse_capture()
{
    if (!mouse_enabled()) {
        return false;
    }
    const bool was = g_mouse.captured;
    if (!was) {
        g_mouse.captured = os_mouse_set_capture(true);
    }
    return was;
}

void mouse_release_capture(bool force)
{
    if (mouse_enabled() && (g_mouse.captured || force)) {
        os_mouse_set_capture(false);
        g_mouse.captured = false;
    }
}
