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
/// Whether the fade is heading in (to black), and whether it has covered the
/// screen. For now neither: the picture shows.
bool screen_fade_is_heading_in();
bool screen_fade_is_faded_in();
