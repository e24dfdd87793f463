#include "lib/render_lib/rl_renderer_metrics.h"

#include <new>

#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_renderer.h"

namespace {

rl_live_counter g_metrics_records;

}  // namespace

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
        renderer->metrics->present_ms = present_ms;
        renderer->metrics->second_value = second_value;
    }
}
