// The renderer's own measurements. For now the record's warning word, which
// renderer code sets when a fixed-size list overflows, the draw counter and
// the last present time; the other counters, timers and smoothing come with
// the scene renderer. The warning word and the draw counter change
// atomically (any thread may overflow a list; draws count on the thread
// that holds the immediate context).
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

// Bits of the warning word.
constexpr uint32_t RL_METRICS_DECAL_OVERFLOW = 0x10;  // no decal record was available

class rl_renderer_metrics : public rl_base_object {
public:
    void release() override;

    std::atomic<uint32_t> warnings{0};
    std::atomic<uint32_t> draw_calls{0};
    // The frame's present time in milliseconds and the second figure the
    // frame end feeds (0), as the two value smoothers take them.
    float present_ms = 0.0f;
    float second_value = 0.0f;
};

/// A new metrics record from the renderer allocator; null without room.
rl_renderer_metrics* rl_renderer_metrics_create();
/// Sets warning bits in the renderer's metrics record (nothing before the
/// renderer made one).
void rl_renderer_metrics_warn(uint32_t bits);
/// Counts one draw call (nothing before the renderer made a record).
void rl_renderer_metrics_count_draw();
/// The frame end's figures: the present time and the second value.
void rl_renderer_metrics_frame_times(float present_ms, float second_value);
