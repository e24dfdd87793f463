// The scene renderer's own measurements: microsecond timings of the steps
// of a view and two running totals. One record per scene renderer; only the
// render thread writes it.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

/// A step's start stamp (microseconds of the core timer, cut to 32 bits)
/// and its last duration in microseconds.
struct rl_metrics_timer {
    uint32_t start = 0;
    float value = 0.0f;
};

/// Stores the duration as the timer's value and answers it.
float rl_metrics_timer_update(rl_metrics_timer* timer, float duration);
/// The core timer in microseconds, cut to 32 bits.
uint32_t rl_metrics_now();
/// A step begins at `now`; at its end the difference, taken in 32 bits so
/// that a wrap of the stamp between the two costs nothing, becomes the
/// value. Both answer the stamp or the duration they stored.
uint32_t rl_metrics_timer_start(rl_metrics_timer* timer, uint32_t now);
float rl_metrics_timer_stop(rl_metrics_timer* timer, uint32_t now);

class rl_metrics : public rl_base_object {
public:
    // Uncounts, destroys and frees.
    void release() override;

    rl_metrics_timer visibility;
    rl_metrics_timer main_view;
    rl_metrics_timer pipeline_frame;
    uint32_t render_time_total = 0;  // µs; cleared when the main view begins
    float unused_render_time = 0.0f;
    uint32_t decal_time_total = 0;  // µs; cleared by the visibility update
    float unused_decal_time = 0.0f;
    rl_metrics_timer batched_primary;
    rl_metrics_timer batched_secondary;
    rl_metrics_timer pipeline_extra;
    rl_metrics_timer list_sorting;
    rl_metrics_timer list_drawing;
    rl_metrics_timer spare_a;
    rl_metrics_timer pipeline_step;
    rl_metrics_timer view;
    uint32_t visible_count = 0;
    uint32_t second_visible_count = 0;
    rl_metrics_timer spare_b;
    rl_metrics_timer spare_c;
    rl_metrics_timer spare_d;
    rl_metrics_timer pipeline_frame_b;
};

/// A zeroed record from the renderer allocator (8-byte aligned), counted
/// live; null without room.
rl_metrics* rl_metrics_create();
/// Records alive now and the most alive at once.
int32_t rl_metrics_live_count();
int32_t rl_metrics_peak_count();
