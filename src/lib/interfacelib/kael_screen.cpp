#include "lib/interfacelib/kael_screen.h"

namespace {

kael_screen_size g_size{1280, 720};
constexpr float ROOT_SCALE_Y = 1.0f;

}  // namespace

const kael_screen_size* kael_screen_size_get()
{
    return &g_size;
}

void kael_set_screen_size(int32_t width, int32_t height)
{
    g_size = kael_screen_size{width, height};
}

void ui_render_size_refresh() {}

int32_t kael_get_aspect_class()
{
    if (g_size.height <= 0) {
        return -1;
    }
    const float ratio = static_cast<float>(g_size.width) / static_cast<float>(g_size.height);
    constexpr float limits[] = {5.58f, 4.77f, 3.72f, 3.18f, 2.48f};
    for (int32_t i = 0; i < 5; ++i) {
        if (ratio > limits[i]) {
            return 4 - i;
        }
    }
    return -1;
}

float kael_scale_y(float value)
{
    return value * ROOT_SCALE_Y;
}
