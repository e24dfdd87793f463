// The keyboard as per-frame state: 256 keys (PC set-1 scan codes, + 128 for
// extended keys) with held, pressed and released flags, a ring of typed keys
// with their modifier bits and a ring of typed characters. Key messages are
// queued by a window listener and applied once a frame by keyboard_update.
// Works only while the keyboard bit (JOLIB_FLAG_KEYBOARD) of the core-library
// settings is set: otherwise queries answer false or 0 and change nothing.
// Main thread only (the listener runs inside the message pump).
#pragma once

#include <cstdint>

// Modifier bits of a typed-key code (key code | bits).
constexpr uint32_t KEY_SHIFTED = 0x1000;
constexpr uint32_t KEY_ALTED = 0x2000;
constexpr uint32_t KEY_CTRLED = 0x4000;
constexpr uint32_t KEY_DEBUG = 0x8000;  // the key left of 1 (41) is held

/// Once: flushes and registers the window listener.
void keyboard_init();
/// Clears every key's down, pressed, released and times and empties the rings
/// (blocked flags stay until the next update).
void keyboard_flush();
/// Per frame: clears pressed, released and blocked, then applies the queued
/// key messages in order.
void keyboard_update();
bool keyboard_key_down(int32_t code);
bool keyboard_key_pressed(int32_t code);
bool keyboard_key_released(int32_t code);
/// The key is down and the four modifier bits equal the modifiers held now.
bool keyboard_key_down_with_modifiers(uint32_t typed_code);
bool keyboard_key_pressed_with_modifiers(uint32_t typed_code);
/// Returns down; writes pressed when the output is given.
bool keyboard_key_state(int32_t code, bool* pressed);
/// 29, 41, 42, 54, 56, 157 and 184 (whatever the keyboard bit).
bool keyboard_is_modifier(int32_t code);
/// Ignores the key until the next update.
void keyboard_block_key(int32_t code);
/// Oldest typed-key code, removed; 0 when none.
uint32_t keyboard_next_typed();
/// The character typed with `code`: the first entry of the character ring
/// with that code, removed together with every entry before it; 0 (nothing
/// removed) when none matches.
uint16_t keyboard_char_for(int32_t code);
