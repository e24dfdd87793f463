// The player's control bindings as lists the profile stores: 161 key
// bindings (an action index 0-160 and four values) and 34 second bindings
// (an index 0-33, four value pairs and one value), and the pad's inverted-y
// flag that the profile's options mirror. For now there are no binding
// tables: the defaults are the indices with every value 0, and the current
// bindings are what was last applied. Main thread only.
#pragma once

#include <cstdint>

constexpr uint32_t CONTROL_KEY_BINDINGS = 161;
constexpr uint32_t CONTROL_SECOND_BINDINGS = 34;

struct control_key_binding {
    uint32_t action;  // 0-160
    uint32_t values[4];
};

struct control_second_binding {
    uint32_t index;  // 0-33
    uint32_t pairs[4][2];
    uint32_t value;
};

// Bit of the input flags that mirrors the profile's inverted-y option.
constexpr uint32_t CONTROL_INPUT_FLAG_PAD_INVERT_Y = 0x04;

// The default lists; each count receives the entries written (at most the
// list's size).
void controls_get_default_bindings(control_key_binding* keys, uint32_t* key_count, control_second_binding* seconds,
                                   uint32_t* second_count);
// The current lists, in the same form.
void controls_get_current_bindings(control_key_binding* keys, uint32_t* key_count, control_second_binding* seconds,
                                   uint32_t* second_count);
// Installs the lists as the current bindings. An entry whose index is out of
// its list's range is skipped; counts above the lists' sizes are cut.
void controls_apply_binding_snapshot(const control_key_binding* keys, uint32_t key_count,
                                     const control_second_binding* seconds, uint32_t second_count);
// With a valid profile and reset false: copies bit 0 of the options byte
// into the input flag (unless keep). With reset (or no valid profile) and
// keep false: clears the input flag. With reset, mark and a valid profile:
// clears bit 0 and sets bit 3 of the options byte.
void controls_sync_pad_invert_y(bool keep, bool reset, bool mark);
uint32_t controls_input_flags();
// Applied snapshots so far (tests).
uint32_t controls_binding_snapshots_applied();

// True when the active input device is a gamepad; for now never.
bool input_is_gamepad_active();
