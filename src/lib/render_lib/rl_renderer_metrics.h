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
constexpr uint32_t RL_METRICS_INSTANCES_FULL = 0x4;        // batched pass: per-instance arrays
constexpr uint32_t RL_METRICS_DRAW_ITEMS_FULL = 0x8;       // batched pass: draw items
constexpr uint32_t RL_METRICS_DECAL_OVERFLOW = 0x10;       // no decal record was available
constexpr uint32_t RL_METRICS_SCREEN_ENTRIES_FULL = 0x20;  // batched pass: 32-byte entries
constexpr uint32_t RL_METRICS_RENDERABLES_FULL = 0x200;    // batched pass: renderables
constexpr uint32_t RL_METRICS_BATCHES_FULL = 0x400;        // batched pass: batches
constexpr uint32_t RL_METRICS_INSTANCE_RUNS_FULL = 0x800;  // instanced draws: run pool
constexpr uint32_t RL_METRICS_CATEGORY_LIST_FULL = 0x1000;
constexpr uint32_t RL_METRICS_PERSISTENT = 0x10000;  // survives the per-view clear
constexpr uint32_t RL_METRICS_FLOATING_DECALS_FULL = 0x100000;

constexpr int32_t RL_METRICS_FRAME_COUNTERS = 5;
constexpr int32_t RL_METRICS_MORE_COUNTERS = 10;
constexpr int32_t RL_METRICS_VIEW_CLEARED_COUNTERS = 5;  // the first of the further counters

class rl_renderer_metrics : public rl_base_object {
public:
    void release() override;

    std::atomic<uint32_t> warnings{0};
    uint32_t frame_counters[RL_METRICS_FRAME_COUNTERS] = {};
    float timings[7] = {};
    std::atomic<uint32_t> draw_calls{0};
    float more_timings[3] = {};
    uint32_t more_counters[RL_METRICS_MORE_COUNTERS] = {};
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
/// Counts one draw call (nothing before the renderer made its record).
void rl_renderer_metrics_count_draw();
/// The per-view clear when a main view begins: the warning word except the
/// persistent bit, the per-frame counters, the draw count and the first
/// five further counters.
void rl_renderer_metrics_begin_view(rl_renderer_metrics* metrics);
/// The frame end's figures: the present time and the second value.
void rl_renderer_metrics_frame_times(float present_ms, float second_value);
