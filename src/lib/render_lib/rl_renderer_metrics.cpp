#include "lib/render_lib/rl_renderer_metrics.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "lib/jolib/util/math/scalar.h"
#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_renderer.h"

namespace {

rl_live_counter g_metrics_records;

}  // namespace

int32_t rl_value_smoother_update(rl_value_smoother* smoother, const rl_smoothing_settings& settings, float x)
{
    if (settings.on == 0) {
        smoother->value = x;
    } else {
        const float d = x - smoother->value;
        const float divisor = settings.rate * smoother->rate_scale;
        const float low = settings.floor * smoother->floor_scale;
        const float high = settings.ceiling * smoother->ceiling_scale;
        // A rate of 0 would divide by zero: the step is then taken whole.
        const float rate = divisor > 0.0f ? std::fabs(d) / divisor : high;
        smoother->value += d * std::max(low, std::min(rate, high));
    }
    return int32_t(round_to_int(smoother->value));
}

void rl_renderer_metrics::release()
{
    rl_counted_release(g_metrics_records, this);
}

rl_renderer_metrics* rl_renderer_metrics_create()
{
    return rl_counted_create<rl_renderer_metrics>(g_metrics_records, 8);
}

void rl_renderer_metrics_warn(uint32_t bits)
{
    rl_renderer* const renderer = rl_renderer::instance();
    if (renderer != nullptr && renderer->metrics != nullptr) {
        renderer->metrics->warnings.fetch_or(bits, std::memory_order_relaxed);
    }
}

void rl_renderer_metrics_count_draw()
{
    rl_renderer* const renderer = rl_renderer::instance();
    if (renderer != nullptr && renderer->metrics != nullptr) {
        renderer->metrics->draw_calls.fetch_add(1, std::memory_order_relaxed);
    }
}

void rl_renderer_metrics_begin_view(rl_renderer_metrics* metrics)
{
    metrics->warnings.fetch_and(RL_METRICS_PERSISTENT, std::memory_order_relaxed);
    for (uint32_t& c : metrics->frame_counters) {
        c = 0;
    }
    metrics->draw_calls.store(0, std::memory_order_relaxed);
    for (int32_t i = 0; i < RL_METRICS_VIEW_CLEARED_COUNTERS; ++i) {
        metrics->more_counters[i] = 0;
    }
}

void rl_renderer_metrics_frame_times(float present_ms, float second_value)
{
    rl_renderer* const renderer = rl_renderer::instance();
    if (renderer != nullptr && renderer->metrics != nullptr) {
        rl_renderer_metrics* const m = renderer->metrics;
        rl_value_smoother_update(&m->present_time, m->smoothing, present_ms);
        rl_value_smoother_update(&m->second_time, m->smoothing, second_value);
    }
}
