// The interface's screen as UI code measures it: the size the display sets,
// its wide-screen class, and the scale from authored units to the screen.
// For now there are no UI documents: the root document's scale is 1. Main
// thread only.
#pragma once

#include <cstdint>

struct kael_screen_size {
    int32_t width;
    int32_t height;
};

// The interface's screen size (1280 x 720 until the display sets one).
const kael_screen_size* kael_screen_size_get();
void kael_set_screen_size(int32_t width, int32_t height);
/// Lets the UI documents follow a new screen size. For now there are none:
/// nothing to do.
void ui_render_size_refresh();
// The wide-screen class of the width/height ratio: -1 up to 2.48, then 0,
// and above 3.18, 3.72, 4.77 and 5.58 the classes 1 to 4.
int32_t kael_get_aspect_class();
// An authored vertical amount on the screen: the value times the root
// document's vertical scale.
float kael_scale_y(float value);
