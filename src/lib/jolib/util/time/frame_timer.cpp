#include "lib/jolib/util/time/frame_timer.h"

#include <cmath>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/math/scalar.h"
#include "lib/jolib/util/time/clocks.h"
#include "lib/jolib/util/time/time_source.h"

namespace {

constexpr frame_timer_data reset_values()
{
    frame_timer_data d{};
    d.raw_frame_time = 1.0f / 30.0f;
    d.frame_time = 1.0f / 30.0f;
    d.min_frame_time = 1.0f / 120.0f;
    d.max_frame_time = 0.25f;
    d.divisor = 1.0f;
    d.fps = 30.0f;
    return d;
}

// Holds the reset values from load so that readers and setters before the
// first reset see sane numbers; set_up stays false until a reset runs.
frame_timer_data g_timer = reset_values();

int32_t wrapping_increment(int32_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) + 1u);
}

// The counter is kept in 32-bit microseconds, so it wraps every 71 minutes;
// a wrap shows as a negative elapsed time, which reuses the last raw time.
int32_t counter_us()
{
    return static_cast<int32_t>(static_cast<uint32_t>(time_source_us()));
}

int32_t wrapping_add(int32_t a, int64_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Measures one pass: sets raw_frame_time and frame_time and returns the
// counter time the frame ends at. Sleeps at most once; a shortfall left after
// the sleep is made up by publishing the minimum.
int32_t measure(float fixed_rate, int32_t forced_step_ms)
{
    for (int pass = 1;; ++pass) {
        const int32_t now =
            forced_step_ms > 0 ? wrapping_add(g_timer.last_time_us, int64_t{forced_step_ms} * 1000) : counter_us();
        int64_t elapsed = int64_t{now} - g_timer.last_time_us;
        if (elapsed < 0) {
            elapsed = static_cast<int64_t>(g_timer.raw_frame_time * 1'000'000.0f);
        }
        const float t = fixed_rate > 0.0f ? 1.0f / fixed_rate : static_cast<float>(elapsed) / 1'000'000.0f;
        g_timer.raw_frame_time = t;
        g_timer.frame_time = t;
        if (t < g_timer.min_frame_time) {
            if (pass == 1) {
                const int32_t wait_ms = static_cast<int32_t>((g_timer.min_frame_time - t) * 1000.0f);
                if (wait_ms >= 1 && wait_ms <= 499) {
                    time_source_sleep_ms(static_cast<uint32_t>(wait_ms));
                }
                continue;
            }
            g_timer.frame_time = g_timer.min_frame_time;
        } else if (t > g_timer.max_frame_time) {
            g_timer.frame_time = g_timer.max_frame_time;
        }
        return now;
    }
}

// Rounds the frame time up to the next whole multiple of step, spinning
// rather than sleeping so that the step boundary is met exactly. Returns the
// counter time the frame now ends at.
int32_t lock_to_step(float step, int32_t now)
{
    const float f = g_timer.frame_time;
    const float whole = std::trunc(f / step);
    if (f - whole * step == 0.0f) {
        return now;
    }
    const float wait_ms = (whole + 1.0f) * step * 1000.0f - f * 1000.0f;
    const int32_t wait_us = static_cast<int32_t>(wait_ms * 1000.0f);
    int32_t spun = 0;
    if (wait_us > 0) {
        int32_t current = counter_us();
        while ((spun = static_cast<int32_t>(static_cast<uint32_t>(current) - static_cast<uint32_t>(now))) < wait_us) {
            current = counter_us();
        }
        now = current;
    }
    g_timer.frame_time = f + wait_ms / 1000.0f;
    g_timer.raw_frame_time += static_cast<float>(spun) / 1'000'000.0f;
    return now;
}

}  // namespace

const frame_timer_data& frame_timer()
{
    return g_timer;
}

void frame_timer_reset()
{
    g_timer = reset_values();
    g_timer.set_up = true;
}

void frame_timer_update(bool lock, float step, float fixed_rate, int32_t forced_step_ms)
{
    // Counted before anything else: the render hand-over reads it.
    const int32_t calls = wrapping_increment(g_timer.calls);
    if (!g_timer.set_up) {
        frame_timer_reset();
    }
    g_timer.calls = calls;

    int32_t now = measure(fixed_rate, forced_step_ms);
    // A step of 0 or less has no multiples to lock to.
    if (lock && step > 0.0f) {
        now = lock_to_step(step, now);
    }

    g_timer.last_time_us = now;
    g_timer.frames = wrapping_increment(g_timer.frames);
    g_timer.frames_float = g_timer.frames_float + 1.0f >= 16'777'216.0f ? 0.0f : g_timer.frames_float + 1.0f;

    const float f = g_timer.frame_time;
    g_timer.history_sum = g_timer.history_sum - g_timer.history[g_timer.history_index] + f;
    g_timer.history[g_timer.history_index] = f;
    g_timer.history_index = (g_timer.history_index + 1) % 16;
    const int32_t counted = g_timer.frames < 16 && g_timer.frames >= 0 ? g_timer.frames : 16;
    g_timer.fps = g_timer.history_sum > 0.0f ? static_cast<float>(counted) / g_timer.history_sum : 0.0f;

    g_timer.unscaled_frame_time = f;
    g_timer.frame_time = f / g_timer.divisor;

    clocks_advance(g_timer.frame_time * 1000.0f);
    if (g_timer.pause_count == 0) {
        g_timer.game_ms += round_to_int(g_timer.frame_time * 1000.0f);
    }
    g_timer.real_ms += round_to_int(g_timer.raw_frame_time * 1000.0f);
    for (float& lane : g_timer.frame_time_vector) {
        lane = g_timer.frame_time;
    }
}

void frame_timer_set_clamp(float a, float b)
{
    g_timer.min_frame_time = a < b ? a : b;
    g_timer.max_frame_time = a < b ? b : a;
}

void frame_timer_get_clamp(float* minimum, float* maximum)
{
    if (minimum != nullptr) {
        *minimum = g_timer.min_frame_time;
    }
    if (maximum != nullptr) {
        *maximum = g_timer.max_frame_time;
    }
}

void frame_timer_set_divisor(float value)
{
    if (std::isfinite(value) && value > 0.0f) {
        g_timer.divisor = value;
    }
}

float frame_timer_get_divisor()
{
    return g_timer.divisor;
}

void frame_timer_pause()
{
    call_trace_append("frame_timer_pause");
    ++g_timer.pause_count;
}

void frame_timer_unpause()
{
    call_trace_append("frame_timer_unpause");
    --g_timer.pause_count;
}
