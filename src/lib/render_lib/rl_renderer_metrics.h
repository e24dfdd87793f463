// The renderer's own measurements: the draw-call count, per-frame counters,
// timings and a word of warning bits that renderer code sets when a
// fixed-size list overflows. One record for the renderer. The warning word
// is written with atomic OR and the draw count with an atomic increment
// (any thread may overflow a list or issue a draw); the rest belongs to the
// render thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

// Bits of the warning word.
constexpr uint32_t RL_METRICS_DYNAMIC_BUFFER_FULL = 0x2;   // the dynamic vertex buffer had no room
constexpr uint32_t RL_METRICS_INSTANCE_STREAM_FULL = 0x2;  // the same bit: the mesh instance stream was full
constexpr uint32_t RL_METRICS_INSTANCES_FULL = 0x4;        // batched pass: per-instance arrays
constexpr uint32_t RL_METRICS_DRAW_ITEMS_FULL = 0x8;       // batched pass: draw items
constexpr uint32_t RL_METRICS_DECAL_OVERFLOW = 0x10;       // no decal record was available
constexpr uint32_t RL_METRICS_SCREEN_ENTRIES_FULL = 0x20;  // batched pass: 32-byte entries
constexpr uint32_t RL_METRICS_RENDERABLES_FULL = 0x200;    // batched pass: renderables
constexpr uint32_t RL_METRICS_BATCHES_FULL = 0x400;        // batched pass: batches
constexpr uint32_t RL_METRICS_INSTANCE_RUNS_FULL = 0x800;  // instanced draws: run pool
constexpr uint32_t RL_METRICS_CATEGORY_LIST_FULL = 0x1000;
constexpr uint32_t RL_METRICS_QUERIES_FULL = 0x8000;  // a render-to-texture face found no query slot
constexpr uint32_t RL_METRICS_PERSISTENT = 0x10000;   // survives the per-view clear
constexpr uint32_t RL_METRICS_FLOATING_DECALS_FULL = 0x100000;

constexpr int32_t RL_METRICS_FRAME_COUNTERS = 5;
constexpr int32_t RL_METRICS_MORE_COUNTERS = 10;
constexpr int32_t RL_METRICS_VIEW_CLEARED_COUNTERS = 5;  // the first of the further counters

/// How the frame-time smoothers follow their input (renderer settings):
/// off, a smoother takes each value as it comes; on, it moves by the
/// difference times a rate of |difference| / rate, kept within [floor,
/// ceiling], so small jitter is damped and large steps are followed.
struct rl_smoothing_settings {
    uint8_t on = 1;
    float rate = 10.0f;
    float floor = 0.05f;
    float ceiling = 1.0f;
};

/// A smoothed figure: the scales of the three settings and the value.
struct rl_value_smoother {
    float rate_scale = 1.0f;
    float floor_scale = 1.0f;
    float ceiling_scale = 1.0f;
    float value = 0.0f;
};

/// Feeds x to the smoother; answers its value to the nearest integer
/// (halves away from zero).
int32_t rl_value_smoother_update(rl_value_smoother* smoother, const rl_smoothing_settings& settings, float x);

class rl_renderer_metrics : public rl_base_object {
public:
    void release() override;

    std::atomic<uint32_t> warnings{0};
    uint32_t frame_counters[RL_METRICS_FRAME_COUNTERS] = {};
    float timings[7] = {};
    std::atomic<uint32_t> draw_calls{0};
    float more_timings[3] = {};
    uint32_t more_counters[RL_METRICS_MORE_COUNTERS] = {};
    // The frame end feeds its present time in milliseconds to the first
    // and 0 to the second.
    rl_smoothing_settings smoothing;
    rl_value_smoother present_time;
    rl_value_smoother second_time;
};

/// A new metrics record from the renderer allocator; null without room.
rl_renderer_metrics* rl_renderer_metrics_create();
/// Sets warning bits in the renderer's metrics record (nothing before the
/// renderer made one).
void rl_renderer_metrics_warn(uint32_t bits);
/// Counts one draw call (nothing before the renderer made its record).
void rl_renderer_metrics_count_draw();
/// The per-view clear when a main view begins: the warning word except the
/// persistent bit, the per-frame counters, the draw count and the first
/// five further counters.
void rl_renderer_metrics_begin_view(rl_renderer_metrics* metrics);
/// The frame end's figures, fed to the two smoothers: the present time and
/// the second value.
void rl_renderer_metrics_frame_times(float present_ms, float second_value);
