// The three process-wide gameplay clocks and the timestamp records that hold
// the clock value at which something is due. The millisecond clocks wrap at
// 1,800,000,000 and the seconds clock at 32,400, so they never overflow; a
// timestamp is meaningful while it lies less than half a wrap (250 hours,
// 4.5 hours for seconds) before or after its clock, and every comparison is
// wrap-aware. Arithmetic is done in 64 bits so that sums near the top of a
// clock cannot overflow the stored width.
//
// One writer: clocks_advance and the pause calls run on the main thread once
// per frame. The clock values are atomic, so timestamps may be set and tested
// on any thread (they see the clocks as of the last advance). Nothing is
// locked.
#pragma once

#include <cstdint>

inline constexpr int32_t k_clock_wrap_ms = 1'800'000'000;
inline constexpr int32_t k_clock_half_ms = k_clock_wrap_ms / 2;
inline constexpr int16_t k_clock_wrap_s = 32'400;
inline constexpr int16_t k_clock_half_s = k_clock_wrap_s / 2;

/// Fire time on the game clock in ms; negative = unset.
struct timestamp {
    int32_t value;
};
/// Fire time on the real-time clock (runs while paused).
struct timestamp_realtime {
    int32_t value;
};
/// Fire time and the duration it was set with, for progress fractions.
struct timestamp_percent {
    int32_t value;
    int32_t duration;
};
struct timestamp_realtime_percent {
    int32_t value;
    int32_t duration;
};
/// Fire time on the seconds clock; negative = unset.
struct timestamp_seconds {
    int16_t value;
};

inline void timestamp_init_unset(timestamp* t)
{
    t->value = -1;
}
inline void timestamp_init_unset(timestamp_realtime* t)
{
    t->value = -1;
}
inline void timestamp_init_unset(timestamp_percent* t)
{
    *t = {-1, 0};
}
inline void timestamp_init_unset(timestamp_realtime_percent* t)
{
    *t = {-1, 0};
}
inline void timestamp_init_unset(timestamp_seconds* t)
{
    t->value = -1;
}

// ---- game clock ----
// set: fire ms from now (negative: in the past); returns the stored value.
int32_t timestamp_set(timestamp* t, int32_t ms);
bool timestamp_elapsed(const timestamp& t);
/// ms since it fired; unset gives -1,800,000,000.
int32_t timestamp_time_since(const timestamp& t);
/// ms until it fires (negative once fired); unset gives 1,800,000,000.
int32_t timestamp_time_left(const timestamp& t);
/// Set on either millisecond clock.
inline bool timestamp_valid(const timestamp& t)
{
    return t.value >= 0;
}
inline bool timestamp_valid(const timestamp_realtime& t)
{
    return t.value >= 0;
}
/// Fires a random delay in [min_ms, max_ms] from now (min <= max, span below
/// 2^32); returns the stored value.
int32_t timestamp_set_random(timestamp* t, int32_t min_ms, int32_t max_ms);
/// Moves a set timestamp ms later (earlier when negative) from its current fire
/// time; an unset one fires ms from now. Returns the stored value.
int32_t timestamp_add(timestamp* t, int32_t ms);
/// Elapsed, and fired within the last unpaused game step (so it stays true
/// while the game is paused right after that step).
bool timestamp_just_elapsed(const timestamp& t);

void timestamp_percent_set(timestamp_percent* tp, int32_t ms);
/// Duration ms, but fires ms * scale (truncated) from now.
void timestamp_percent_set_scaled(timestamp_percent* tp, int32_t ms, float scale);
/// Fraction of the duration still to run: 1 unset, 0 elapsed; above 1 when a
/// scaled delay exceeds the duration.
float timestamp_percent_left(const timestamp_percent& tp);

// ---- real-time clock ----
int32_t timestamp_realtime_set(timestamp_realtime* t, int32_t ms);
bool timestamp_realtime_elapsed(const timestamp_realtime& t);
int32_t timestamp_realtime_time_since(const timestamp_realtime& t);
int32_t timestamp_realtime_time_left(const timestamp_realtime& t);
void timestamp_realtime_percent_set(timestamp_realtime_percent* tp, int32_t ms);
float timestamp_realtime_percent_left(const timestamp_realtime_percent& tp);

// ---- seconds clock ----
void timestamp_seconds_set(timestamp_seconds* t, int16_t s);
bool timestamp_seconds_elapsed(const timestamp_seconds& t);
/// Seconds until it fires; unset gives 32,400.
int16_t timestamp_seconds_time_left(const timestamp_seconds& t);
inline bool timestamp_seconds_valid(const timestamp_seconds& t)
{
    return t.value >= 0;
}

// ---- clock control ----
/// Advances the clocks by one frame of frame_ms milliseconds (already scaled
/// by the game's time scale). The fraction below a whole ms carries to the
/// next call; while paused only the real-time clock moves.
void clocks_advance(float frame_ms);
void game_clock_pause();
void game_clock_unpause();
void game_clock_pause_reset();
int32_t game_clock_pause_count();
int32_t game_clock_now();

/// The whole clock state, for tests and tools that need to place the clocks
/// (gameplay never writes it: the clocks start at 1 and are never reset).
struct clocks_state {
    int32_t game_ms;
    int32_t real_ms;
    int16_t seconds;
    int32_t pause_count;
    float carried_fraction;
    int32_t last_game_step;
    int16_t last_seconds_step;
};
clocks_state clocks_get_state();
void clocks_set_state(const clocks_state& state);
