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
    g_metrics_records.count_out();
    rl_destroy_and_free(this);
}

rl_renderer_metrics* rl_renderer_metrics_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_renderer_metrics), 8);
    if (memory == nullptr) {
        return nullptr;
    }
    g_metrics_records.count_in();
    return new (memory) rl_renderer_metrics();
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

void rl_renderer_metrics_frame_times(float present_ms, float second_value)
{
    rl_renderer* const renderer = rl_renderer::instance();
    if (renderer != nullptr && renderer->metrics != nullptr) {
        renderer->metrics->present_ms = present_ms;
        renderer->metrics->second_value = second_value;
    }
}
