// The display settings kept with display.ini. Only the input auto-detection
// switch exists so far; the display.ini reader fills it once it is written.
#pragma once

#include <cstdint>

/// "InputDeviceAutoDetect": a pad plugged in while none is present is looked
/// for again. On by default.
uint8_t display_settings_input_auto_detect();
void display_settings_set_input_auto_detect(uint8_t on);
