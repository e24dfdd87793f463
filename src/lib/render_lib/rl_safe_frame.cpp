#include "lib/render_lib/rl_safe_frame.h"

#include <cmath>

#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_window_context.h"

namespace {

struct safe_frame {
    float fx = 1.0f;
    float fy = 1.0f;
    int32_t horizontal = 0;  // left and right margin
    int32_t vertical = 0;    // top and bottom margin
};

safe_frame g_frames[2];

void output_size(int32_t* width, int32_t* height)
{
    const rl_state_manager* const manager = rl_get_state_manager();
    const rl_window_context* const context = manager != nullptr ? manager->window_context : nullptr;
    *width = context != nullptr ? context->width : 0;
    *height = context != nullptr ? context->height : 0;
}

int32_t set_frame(safe_frame& f, float fx, float fy)
{
    int32_t w = 0;
    int32_t h = 0;
    output_size(&w, &h);
    f.fx = fx;
    f.fy = fy;
    f.horizontal = int32_t(float(w) * (1.0f - fx) * 0.5f);
    f.vertical = int32_t(float(h) * (1.0f - fy) * 0.5f);
    return h;
}

int32_t right_edge(const safe_frame& f)
{
    int32_t w = 0;
    int32_t h = 0;
    output_size(&w, &h);
    return w - f.horizontal - 1;
}

int32_t bottom_edge(const safe_frame& f)
{
    int32_t w = 0;
    int32_t h = 0;
    output_size(&w, &h);
    return h - f.vertical - 1;
}

int32_t scaled_width(const safe_frame& f)
{
    int32_t w = 0;
    int32_t h = 0;
    output_size(&w, &h);
    return int32_t(std::lround(float(w) * f.fx));
}

int32_t scaled_height(const safe_frame& f)
{
    int32_t w = 0;
    int32_t h = 0;
    output_size(&w, &h);
    return int32_t(std::lround(float(h) * f.fy));
}

}  // namespace

int32_t rl_safe_frame_set(float fx, float fy)
{
    return set_frame(g_frames[0], fx, fy);
}

int32_t rl_safe_frame_left()
{
    return g_frames[0].horizontal;
}

int32_t rl_safe_frame_top()
{
    return g_frames[0].vertical;
}

int32_t rl_safe_frame_right_edge()
{
    return right_edge(g_frames[0]);
}

int32_t rl_safe_frame_bottom_edge()
{
    return bottom_edge(g_frames[0]);
}

int32_t rl_safe_frame_inner_width()
{
    return rl_safe_frame_right_edge() + 1 - g_frames[0].horizontal;
}

int32_t rl_safe_frame_inner_height()
{
    return rl_safe_frame_bottom_edge() + 1 - g_frames[0].vertical;
}

int32_t rl_safe_frame_span_x()
{
    return rl_safe_frame_right_edge() - g_frames[0].horizontal + 1;
}

int32_t rl_safe_frame_span_y()
{
    return rl_safe_frame_bottom_edge() - g_frames[0].vertical + 1;
}

int32_t rl_safe_frame_width()
{
    return scaled_width(g_frames[0]);
}

int32_t rl_safe_frame_height()
{
    return scaled_height(g_frames[0]);
}

int32_t rl_safe_frame2_set(float fx, float fy)
{
    set_frame(g_frames[1], fx, fy);
    return rl_safe_frame_inner_height();
}

int32_t rl_safe_frame2_left()
{
    return g_frames[1].horizontal;
}

int32_t rl_safe_frame2_top()
{
    return g_frames[1].vertical;
}

int32_t rl_safe_frame2_right_edge()
{
    return right_edge(g_frames[1]);
}

int32_t rl_safe_frame2_bottom_edge()
{
    return bottom_edge(g_frames[1]);
}

int32_t rl_safe_frame2_width()
{
    return scaled_width(g_frames[1]);
}

int32_t rl_safe_frame2_height()
{
    return scaled_height(g_frames[1]);
}
