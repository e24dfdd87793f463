#include "lib/jolib/util/time/clocks.h"

#include <atomic>

#include "lib/jolib/util/debug/call_trace.h"
#include "lib/jolib/util/hash/rand_table.h"
#include "lib/jolib/util/math/scalar.h"

namespace {

// One writer (clocks_advance and the pause calls, on the main thread); other
// threads test timestamps against these, so every value they read is an
// atomic read relaxed: a reader sees each clock whole, one frame early or late.
struct shared_clocks {
    std::atomic<int32_t> game_ms{1};
    std::atomic<int32_t> real_ms{1};
    std::atomic<int16_t> seconds{1};
    std::atomic<int32_t> pause_count{0};
    float carried_fraction = 0.0f;  // clocks_advance only
    std::atomic<int32_t> last_game_step{0};
    std::atomic<int16_t> last_seconds_step{0};
};

shared_clocks g_clocks;

template <class T>
T get(const std::atomic<T>& a)
{
    return a.load(std::memory_order_relaxed);
}

template <class T>
void put(std::atomic<T>& a, T v)
{
    a.store(v, std::memory_order_relaxed);
}

int32_t game_now()
{
    return get(g_clocks.game_ms);
}

int32_t real_now()
{
    return get(g_clocks.real_ms);
}

// One wrapping clock: W the wrap, H half of it. Everything in 64 bits; the
// results fit the stored widths again.
struct wrap_math {
    int64_t w;
    int64_t h;

    // Stored fire times lie in [0, W]. The sum of a clock near its top and a
    // duration (or a time_left of up to W when pushing a timestamp later) can
    // be more than one wrap away, so fold until it is back in range.
    int64_t set(int64_t now, int64_t d) const
    {
        int64_t v = now + d;
        while (v > w) {
            v -= w;
        }
        while (v < 0) {
            v += w;
        }
        return v;
    }

    int64_t time_left(int64_t now, int64_t v) const
    {
        if (v < 0) {
            return w;
        }
        int64_t d = v - now;
        if (v > now && d > h) {
            d -= w;
        }
        if (v <= now && now - v > h) {
            d += w;
        }
        return d;
    }

    int64_t time_since(int64_t now, int64_t v) const { return v < 0 ? -w : -time_left(now, v); }

    // At exactly H after firing a timestamp reads as not elapsed.
    bool elapsed(int64_t now, int64_t v) const
    {
        if (v < 0) {
            return false;
        }
        return (v <= now && now - v < h) || (v > now && v - now >= h);
    }
};

constexpr wrap_math k_ms{k_clock_wrap_ms, k_clock_half_ms};
constexpr wrap_math k_s{k_clock_wrap_s, k_clock_half_s};

int32_t set_game(int32_t* v, int64_t d)
{
    *v = static_cast<int32_t>(k_ms.set(game_now(), d));
    return *v;
}

int32_t set_real(int32_t* v, int64_t d)
{
    *v = static_cast<int32_t>(k_ms.set(real_now(), d));
    return *v;
}

float percent_left(const wrap_math& m, int64_t now, int32_t v, int32_t duration)
{
    if (v < 0) {
        return 1.0f;
    }
    if (m.elapsed(now, v)) {
        return 0.0f;
    }
    // A duration of 0 or less can only come from a record filled by hand; it
    // has nothing left to run.
    if (duration <= 0) {
        return 0.0f;
    }
    return static_cast<float>(m.time_left(now, v)) / static_cast<float>(duration);
}

}  // namespace

// ---- game clock ----

int32_t timestamp_set(timestamp* t, int32_t ms)
{
    return set_game(&t->value, ms);
}

bool timestamp_elapsed(const timestamp& t)
{
    return k_ms.elapsed(game_now(), t.value);
}

int32_t timestamp_time_since(const timestamp& t)
{
    return static_cast<int32_t>(k_ms.time_since(game_now(), t.value));
}

int32_t timestamp_time_left(const timestamp& t)
{
    return static_cast<int32_t>(k_ms.time_left(game_now(), t.value));
}

int32_t timestamp_set_random(timestamp* t, int32_t min_ms, int32_t max_ms)
{
    const uint32_t span = static_cast<uint32_t>(max_ms) - static_cast<uint32_t>(min_ms) + 1u;
    const uint32_t r = rand_uint();
    // A span of 2^32 wraps to 0 here; callers keep the span below that.
    const uint32_t d = static_cast<uint32_t>(min_ms) + (span != 0 ? r % span : r);
    return set_game(&t->value, static_cast<int32_t>(d));
}

int32_t timestamp_add(timestamp* t, int32_t ms)
{
    // time_left of an unset timestamp is W, which the fold takes back off:
    // an unset timestamp therefore fires ms from now.
    const int64_t left = k_ms.time_left(game_now(), t->value);
    return set_game(&t->value, left + ms);
}

bool timestamp_just_elapsed(const timestamp& t)
{
    return timestamp_elapsed(t) && timestamp_time_since(t) <= get(g_clocks.last_game_step);
}

void timestamp_percent_set(timestamp_percent* tp, int32_t ms)
{
    tp->duration = ms;
    set_game(&tp->value, ms);
}

void timestamp_percent_set_scaled(timestamp_percent* tp, int32_t ms, float scale)
{
    tp->duration = ms;
    set_game(&tp->value, static_cast<int64_t>(static_cast<float>(ms) * scale));
}

float timestamp_percent_left(const timestamp_percent& tp)
{
    return percent_left(k_ms, game_now(), tp.value, tp.duration);
}

// ---- real-time clock ----

int32_t timestamp_realtime_set(timestamp_realtime* t, int32_t ms)
{
    return set_real(&t->value, ms);
}

bool timestamp_realtime_elapsed(const timestamp_realtime& t)
{
    return k_ms.elapsed(real_now(), t.value);
}

int32_t timestamp_realtime_time_since(const timestamp_realtime& t)
{
    return static_cast<int32_t>(k_ms.time_since(real_now(), t.value));
}

int32_t timestamp_realtime_time_left(const timestamp_realtime& t)
{
    return static_cast<int32_t>(k_ms.time_left(real_now(), t.value));
}

void timestamp_realtime_percent_set(timestamp_realtime_percent* tp, int32_t ms)
{
    tp->duration = ms;
    set_real(&tp->value, ms);
}

float timestamp_realtime_percent_left(const timestamp_realtime_percent& tp)
{
    return percent_left(k_ms, real_now(), tp.value, tp.duration);
}

// ---- seconds clock ----

void timestamp_seconds_set(timestamp_seconds* t, int16_t s)
{
    t->value = static_cast<int16_t>(k_s.set(get(g_clocks.seconds), s));
}

bool timestamp_seconds_elapsed(const timestamp_seconds& t)
{
    return k_s.elapsed(get(g_clocks.seconds), t.value);
}

int16_t timestamp_seconds_time_left(const timestamp_seconds& t)
{
    return static_cast<int16_t>(k_s.time_left(get(g_clocks.seconds), t.value));
}

// ---- clock control ----

void clocks_advance(float frame_ms)
{
    const float total = frame_ms + g_clocks.carried_fraction;
    const int32_t ms = round_to_int(total);
    g_clocks.carried_fraction = total - static_cast<float>(ms);

    if (get(g_clocks.pause_count) == 0) {
        put(g_clocks.last_game_step, ms);
        const int64_t old = game_now();
        const int64_t sum = old + ms;
        put(g_clocks.game_ms, static_cast<int32_t>(sum > k_clock_wrap_ms ? sum - k_clock_wrap_ms : sum));
        // Whole seconds crossed by the unwrapped sum: W is a multiple of
        // 1,000, so the game clock's wrap does not disturb the count.
        const int64_t step = sum / 1000 - old / 1000;
        put(g_clocks.last_seconds_step, static_cast<int16_t>(step));
        const int64_t secs = get(g_clocks.seconds) + step;
        put(g_clocks.seconds, static_cast<int16_t>(secs > k_clock_wrap_s ? secs - k_clock_wrap_s : secs));
    }
    const int64_t real = static_cast<int64_t>(real_now()) + ms;
    put(g_clocks.real_ms, static_cast<int32_t>(real > k_clock_wrap_ms ? real - k_clock_wrap_ms : real));
}

void game_clock_pause()
{
    call_trace_append("game_clock_pause");
    g_clocks.pause_count.fetch_add(1, std::memory_order_relaxed);
}

void game_clock_unpause()
{
    call_trace_append("game_clock_unpause");
    g_clocks.pause_count.fetch_sub(1, std::memory_order_relaxed);
}

void game_clock_pause_reset()
{
    put(g_clocks.pause_count, 0);
}

int32_t game_clock_pause_count()
{
    return get(g_clocks.pause_count);
}

int32_t game_clock_now()
{
    return game_now();
}

clocks_state clocks_get_state()
{
    return {game_now(),
            real_now(),
            get(g_clocks.seconds),
            get(g_clocks.pause_count),
            g_clocks.carried_fraction,
            get(g_clocks.last_game_step),
            get(g_clocks.last_seconds_step)};
}

void clocks_set_state(const clocks_state& state)
{
    put(g_clocks.game_ms, state.game_ms);
    put(g_clocks.real_ms, state.real_ms);
    put(g_clocks.seconds, state.seconds);
    put(g_clocks.pause_count, state.pause_count);
    g_clocks.carried_fraction = state.carried_fraction;
    put(g_clocks.last_game_step, state.last_game_step);
    put(g_clocks.last_seconds_step, state.last_seconds_step);
}
