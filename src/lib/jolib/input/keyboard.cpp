#include "lib/jolib/input/keyboard.h"

#include "lib/jolib/util/start/jolib.h"
#include "lib/jolib/util/time/time_source.h"
#include "platform/window/window.h"

namespace {

constexpr int k_keys = 256;
constexpr uint32_t k_ring = 32;

struct key_record {
    bool down;
    bool pressed;
    bool released;
    bool blocked;
    int32_t press_time;
    int32_t repeat_time;
};

// A fixed ring; a full ring drops new entries.
template <class T>
struct ring {
    T entries[k_ring];
    uint32_t read;
    uint32_t write;

    bool push(const T& v)
    {
        if (write - read == k_ring) {
            return false;
        }
        entries[write++ % k_ring] = v;
        return true;
    }
    bool empty() const { return read == write; }
    void clear() { read = write = 0; }
};

struct key_event {
    int32_t code;
    bool down;
};

struct char_entry {
    int32_t code;
    uint16_t character;
};

struct keyboard_state {
    key_record keys[k_keys];
    ring<key_event> events;
    ring<uint32_t> typed;
    ring<char_entry> chars;
    bool initialised;
};

keyboard_state g_kb;

bool enabled()
{
    return (jolib_get_settings().flags & JOLIB_FLAG_KEYBOARD) != 0;
}

bool valid(int32_t code)
{
    return code >= 0 && code < k_keys;
}

bool held(int32_t code)
{
    return g_kb.keys[code].down && !g_kb.keys[code].blocked;
}

uint32_t modifier_bits()
{
    uint32_t bits = 0;
    if (held(42) || held(54)) {
        bits |= KEY_SHIFTED;
    }
    if (held(56) || held(184)) {
        bits |= KEY_ALTED;
    }
    if (held(29) || held(157)) {
        bits |= KEY_CTRLED;
    }
    if (held(41)) {
        bits |= KEY_DEBUG;
    }
    return bits;
}

void listener(const os_message& m)
{
    switch (m.kind) {
        case os_message_kind::activate:
            keyboard_flush();
            break;
        case os_message_kind::key_down:
            g_kb.events.push({m.key_code, true});
            break;
        case os_message_kind::key_up:
            g_kb.events.push({m.key_code, false});
            // The system does not always report the second shift going up
            // while the first is held: releasing either releases both.
            if (m.key_code == 42) {
                g_kb.events.push({54, false});
            } else if (m.key_code == 54) {
                g_kb.events.push({42, false});
            }
            break;
        case os_message_kind::character:
            g_kb.chars.push({m.key_code, m.character});
            break;
        default:
            break;
    }
}

void apply(const key_event& e, int32_t now)
{
    if (!valid(e.code)) {
        return;
    }
    key_record& k = g_kb.keys[e.code];
    if (!k.down) {
        if (!e.down) {
            return;
        }
        k.pressed = true;
        k.press_time = now;
    } else if (!e.down) {
        k.released = true;
    }
    if (e.down) {
        // The first down message and every auto-repeat add a typed key.
        k.repeat_time = now;
        g_kb.typed.push(static_cast<uint32_t>(e.code) | modifier_bits());
    }
    k.down = e.down;
}

}  // namespace

void keyboard_init()
{
    if (!enabled() || g_kb.initialised) {
        return;
    }
    keyboard_flush();
    os_add_window_listener(listener);
    g_kb.initialised = true;
}

void keyboard_flush()
{
    for (key_record& k : g_kb.keys) {
        k.down = k.pressed = k.released = false;
        k.press_time = k.repeat_time = 0;
    }
    g_kb.events.clear();
    g_kb.typed.clear();
    g_kb.chars.clear();
}

void keyboard_update()
{
    if (!enabled()) {
        return;
    }
    for (key_record& k : g_kb.keys) {
        k.pressed = k.released = k.blocked = false;
    }
    const int32_t now = time_source_ms();
    while (!g_kb.events.empty()) {
        apply(g_kb.events.entries[g_kb.events.read++ % k_ring], now);
    }
}

bool keyboard_key_down(int32_t code)
{
    return enabled() && valid(code) && held(code);
}

bool keyboard_key_pressed(int32_t code)
{
    return enabled() && valid(code) && g_kb.keys[code].pressed && !g_kb.keys[code].blocked;
}

bool keyboard_key_released(int32_t code)
{
    if (!enabled() || !valid(code)) {
        return false;
    }
    const key_record& k = g_kb.keys[code];
    return k.released && !k.down && !k.blocked;
}

bool keyboard_key_down_with_modifiers(uint32_t typed_code)
{
    const int32_t code = static_cast<int32_t>(typed_code & 0xFF);
    return enabled() && (typed_code & 0xF000) == modifier_bits() && keyboard_key_down(code);
}

bool keyboard_key_pressed_with_modifiers(uint32_t typed_code)
{
    const int32_t code = static_cast<int32_t>(typed_code & 0xFF);
    return enabled() && (typed_code & 0xF000) == modifier_bits() && keyboard_key_pressed(code);
}

bool keyboard_key_state(int32_t code, bool* pressed)
{
    if (!enabled() || !valid(code)) {
        return false;
    }
    if (pressed != nullptr) {
        *pressed = keyboard_key_pressed(code);
    }
    return keyboard_key_down(code);
}

bool keyboard_is_modifier(int32_t code)
{
    switch (code) {
        case 29:
        case 41:
        case 42:
        case 54:
        case 56:
        case 157:
        case 184:
            return true;
        default:
            return false;
    }
}

void keyboard_block_key(int32_t code)
{
    if (enabled() && valid(code)) {
        g_kb.keys[code].blocked = true;
    }
}

uint32_t keyboard_next_typed()
{
    if (!enabled() || g_kb.typed.empty()) {
        return 0;
    }
    return g_kb.typed.entries[g_kb.typed.read++ % k_ring];
}

uint16_t keyboard_char_for(int32_t code)
{
    if (!enabled() || !g_kb.initialised) {
        return 0;
    }
    for (uint32_t i = g_kb.chars.read; i != g_kb.chars.write; ++i) {
        const char_entry& e = g_kb.chars.entries[i % k_ring];
        if (e.code == code) {
            g_kb.chars.read = i + 1;
            return e.character;
        }
    }
    return 0;
}
