#include "lib/render_lib/rl_window_context.h"

#include <cmath>
#include <new>

#include "lib/render_lib/rl_memory.h"

rl_window_context::rl_window_context(int32_t window_width, int32_t window_height)
    : width(window_width > 1 ? window_width : 1), height(window_height > 1 ? window_height : 1)
{
    scaled_width = static_cast<int32_t>(std::ceil(float(width) * render_scale_x));
    scaled_height = static_cast<int32_t>(std::ceil(float(height) * render_scale_y));
    aspect_ratio = float(width) / float(height);
    output_width = width;
    output_height = height;
}

void rl_window_context::release()
{
    rl_destroy_and_free(this);
}

rl_window_context* rl_window_context_create(int32_t width, int32_t height)
{
    void* const memory = rl_alloc_aligned(sizeof(rl_window_context), 8);
    return memory != nullptr ? new (memory) rl_window_context(width, height) : nullptr;
}
