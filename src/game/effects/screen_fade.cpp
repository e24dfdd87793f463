#include "game/effects/screen_fade.h"

// No fade document yet: the requests have nothing to drive.

void screen_fade_out(int32_t, screen_fade_callback, int32_t) {}

void screen_fade_in(int32_t, screen_fade_callback, int32_t) {}

bool screen_fade_is_heading_in()
{
    return false;
}

bool screen_fade_is_faded_in()
{
    return false;
}
