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

rl_safe_frame_values& safe_frame_values_of(rl_safe_frame_id frame)
{
    return g_safe_frames[frame == rl_safe_frame_id::secondary ? 1 : 0];
}

}  // namespace

int32_t rl_safe_frame_set(rl_safe_frame_id frame, float fx, float fy)
{
    const rl_safe_frame_output output = safe_frame_output();
    rl_safe_frame_values& values = safe_frame_values_of(frame);
    values.fx = fx;
    values.fy = fy;
    values.left = static_cast<int32_t>(float(output.width) * (1.0f - fx) * 0.5f);
    values.top = static_cast<int32_t>(float(output.height) * (1.0f - fy) * 0.5f);
    return frame == rl_safe_frame_id::primary ? output.height : rl_safe_frame_inner_height(rl_safe_frame_id::primary);
}

int32_t rl_safe_frame_left(rl_safe_frame_id frame)
{
    return safe_frame_values_of(frame).left;
}

int32_t rl_safe_frame_top(rl_safe_frame_id frame)
{
    return safe_frame_values_of(frame).top;
}

int32_t rl_safe_frame_right_edge(rl_safe_frame_id frame)
{
    return safe_frame_output().width - safe_frame_values_of(frame).left - 1;
}

int32_t rl_safe_frame_bottom_edge(rl_safe_frame_id frame)
{
    return safe_frame_output().height - safe_frame_values_of(frame).top - 1;
}

int32_t rl_safe_frame_inner_width(rl_safe_frame_id frame)
{
    return safe_frame_output().width - 2 * safe_frame_values_of(frame).left;
}

int32_t rl_safe_frame_inner_height(rl_safe_frame_id frame)
{
    return safe_frame_output().height - 2 * safe_frame_values_of(frame).top;
}

int32_t rl_safe_frame_span_x(rl_safe_frame_id frame)
{
    return rl_safe_frame_right_edge(frame) - safe_frame_values_of(frame).left + 1;
}

int32_t rl_safe_frame_span_y(rl_safe_frame_id frame)
{
    return rl_safe_frame_bottom_edge(frame) - safe_frame_values_of(frame).top + 1;
}

int32_t rl_safe_frame_width(rl_safe_frame_id frame)
{
    return round_to_int(float(safe_frame_output().width) * safe_frame_values_of(frame).fx);
}

int32_t rl_safe_frame_height(rl_safe_frame_id frame)
{
    return round_to_int(float(safe_frame_output().height) * safe_frame_values_of(frame).fy);
}
