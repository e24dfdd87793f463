#include "lib/render_lib/rl_metrics.h"

#include <new>

#include "lib/jolib/util/time/os_timer.h"
#include "lib/render_lib/rl_live_counter.h"
#include "lib/render_lib/rl_memory.h"

namespace {

rl_live_counter g_records;
constexpr uint32_t k_microseconds = 1000000;

}  // namespace

float rl_metrics_timer_update(rl_metrics_timer* timer, float duration)
{
    timer->value = duration;
    return duration;
}

uint32_t rl_metrics_now()
{
    return uint32_t(os_timer_get(k_microseconds));
}

uint32_t rl_metrics_timer_start(rl_metrics_timer* timer, uint32_t now)
{
    timer->start = now;
    return now;
}

float rl_metrics_timer_stop(rl_metrics_timer* timer, uint32_t now)
{
    return rl_metrics_timer_update(timer, float(now - timer->start));
}

void rl_metrics::release()
{
    rl_counted_release(g_records, this);
}

rl_metrics* rl_metrics_create()
{
    return rl_counted_create<rl_metrics>(g_records, 8);
}

int32_t rl_metrics_live_count()
{
    return g_records.live.load();
}

int32_t rl_metrics_peak_count()
{
    return g_records.peak.load();
}
