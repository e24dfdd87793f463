// Finds the one pad the game uses and fills the pad record of pad_input.h
// from it every poll. A pad of the standard layout is read as such (kind 2);
// other devices are told apart by vendor and product and mapped by fixed
// tables. Vibration goes to the pad's motors. Plugging a device in while no
// pad is present triggers a new search when auto-detection is on. Main
// thread only (the window listener runs inside the message pump).
#pragma once

#include <cstdint>

struct pad_record;

/// Registers the window listener (once), empties the pad and searches.
void pad_devices_init();
/// Closes the device; pad count 0.
void pad_devices_release();
/// 0 or 1.
uint32_t pad_count();
bool pad_connected(uint32_t pad);
/// The per-poll read (called by input_update).
void pad_poll();
/// Motor speeds clamped to 0..1.
void pad_set_vibration(uint32_t pad, float left, float right);
/// The kind of a device of unknown layout from its vendor and product.
int32_t pad_kind_for(uint16_t vendor, uint16_t product);
/// Where the "InputDeviceAutoDetect" setting is read when a device is plugged
/// in or removed; without one, auto-detection is on.
void pad_devices_set_auto_detect(uint8_t (*query)());

// The mapping of a device of unknown layout onto the record, by kind, from
// buttons (0x80 pressed), axes (0..65535) and the first hat (hundredths of a
// degree clockwise from up, high 16 bits all ones when centred).
void pad_map_joystick(pad_record* pad, const uint8_t* buttons, uint32_t button_count, const uint32_t* axes,
                      uint32_t axis_count, bool has_pov, uint32_t pov);
/// The direction pad from a hat value.
void pad_map_pov(pad_record* pad, uint32_t pov);
