// The screen fade between the picture and black. For now there is no fade
// document: requests are accepted and do nothing.
#pragma once

#include <cstdint>

/// Called with the reached state when a fade completes.
using screen_fade_callback = void (*)(int32_t state);

/// Fades to black over ms milliseconds.
void screen_fade_out(int32_t ms, screen_fade_callback callback, int32_t mode);
/// Fades back to the picture over ms milliseconds.
void screen_fade_in(int32_t ms, screen_fade_callback callback, int32_t mode);
/// Steps the fade once a main-loop pass.
void screen_fade_update();
/// The picture is fully shown (no fade runs and none ended in black).
bool screen_fade_is_faded_in();
/// A fade in runs now.
bool screen_fade_is_heading_in();
/// Whether fades may start now.
bool screen_fade_allowed();
