#include "lib/render_lib/rl_safe_frame.h"

#include "lib/jolib/util/math/scalar.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_window_context.h"

namespace {

struct rl_safe_frame_values {
    float fx = 1.0f;
    float fy = 1.0f;
    int32_t left = 0;  // the right margin is the same
    int32_t top = 0;   // the bottom margin is the same
};

rl_safe_frame_values g_safe_frames[2];

struct rl_safe_frame_output {
    int32_t width;
    int32_t height;
};

rl_safe_frame_output safe_frame_output()
{
    const rl_state_manager* const state = rl_get_state_manager();
    const rl_window_context* const context = state != nullptr ? state->window_context : nullptr;
    if (context == nullptr) {
        return {0, 0};
    }
    return {context->output_width, context->output_height};
}

void safe_frame_store(rl_safe_frame_values* frame, float fx, float fy)
{
    const rl_safe_frame_output output = safe_frame_output();
    frame->fx = fx;
    frame->fy = fy;
    frame->left = static_cast<int32_t>(float(output.width) * (1.0f - fx) * 0.5f);
    frame->top = static_cast<int32_t>(float(output.height) * (1.0f - fy) * 0.5f);
}

int32_t safe_frame_right_edge(const rl_safe_frame_values& frame)
{
    return safe_frame_output().width - frame.left - 1;
}

int32_t safe_frame_bottom_edge(const rl_safe_frame_values& frame)
{
    return safe_frame_output().height - frame.top - 1;
}

int32_t safe_frame_width(const rl_safe_frame_values& frame)
{
    return round_to_int(float(safe_frame_output().width) * frame.fx);
}

int32_t safe_frame_height(const rl_safe_frame_values& frame)
{
    return round_to_int(float(safe_frame_output().height) * frame.fy);
}

}  // namespace

int32_t rl_safe_frame_set(float fx, float fy)
{
    safe_frame_store(&g_safe_frames[0], fx, fy);
    return safe_frame_output().height;
}

int32_t rl_safe_frame_left()
{
    return g_safe_frames[0].left;
}

int32_t rl_safe_frame_top()
{
    return g_safe_frames[0].top;
}

int32_t rl_safe_frame_right_edge()
{
    return safe_frame_right_edge(g_safe_frames[0]);
}

int32_t rl_safe_frame_bottom_edge()
{
    return safe_frame_bottom_edge(g_safe_frames[0]);
}

int32_t rl_safe_frame_inner_width()
{
    return safe_frame_output().width - 2 * g_safe_frames[0].left;
}

int32_t rl_safe_frame_inner_height()
{
    return safe_frame_output().height - 2 * g_safe_frames[0].top;
}

int32_t rl_safe_frame_span_x()
{
    return rl_safe_frame_right_edge() - g_safe_frames[0].left + 1;
}

int32_t rl_safe_frame_span_y()
{
    return rl_safe_frame_bottom_edge() - g_safe_frames[0].top + 1;
}

int32_t rl_safe_frame_width()
{
    return safe_frame_width(g_safe_frames[0]);
}

int32_t rl_safe_frame_height()
{
    return safe_frame_height(g_safe_frames[0]);
}

int32_t rl_safe_frame2_set(float fx, float fy)
{
    safe_frame_store(&g_safe_frames[1], fx, fy);
    return rl_safe_frame_inner_height();
}

int32_t rl_safe_frame2_left()
{
    return g_safe_frames[1].left;
}

int32_t rl_safe_frame2_top()
{
    return g_safe_frames[1].top;
}

int32_t rl_safe_frame2_right_edge()
{
    return safe_frame_right_edge(g_safe_frames[1]);
}

int32_t rl_safe_frame2_bottom_edge()
{
    return safe_frame_bottom_edge(g_safe_frames[1]);
}

int32_t rl_safe_frame2_width()
{
    return safe_frame_width(g_safe_frames[1]);
}

int32_t rl_safe_frame2_height()
{
    return safe_frame_height(g_safe_frames[1]);
}
