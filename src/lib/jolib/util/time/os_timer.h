// The performance-counter timer: time since os_timer_init in seconds,
// milliseconds or microseconds, all in 64-bit integers.
#pragma once

#include <cstdint>

// Where a timer reads its counter from; tests hand in their own clock.
struct os_timer_source {
    uint64_t (*counter)(void* context);
    uint64_t (*frequency)(void* context);  // counts per second
    void* context;
};

/// One timer over a counter source. The process-wide timer behind the
/// os_timer_* calls reads the OS performance counter.
class os_timer {
public:
    explicit os_timer(const os_timer_source& source) : m_source(source) {}

    // Records the base and the frequency; only the first call does so.
    void init();
    // Ticks since init in units per second (1, 1,000 or 1,000,000),
    // truncated; 0 for any other unit and before init. At 10 MHz the
    // microsecond product stays inside 64 bits for 21 days of uptime.
    uint64_t get(uint32_t unit) const;
    uint64_t frequency() const { return m_initialised ? m_frequency : 0; }
    uint64_t counter() const { return m_initialised ? m_source.counter(m_source.context) : 0; }

private:
    os_timer_source m_source;
    bool m_initialised = false;
    uint64_t m_base = 0;
    uint64_t m_frequency = 0;
    uint32_t m_ms_shift = 0;
    uint32_t m_us_shift = 0;
};

// Starts the process-wide timer; later calls do nothing.
void os_timer_init();
uint64_t os_timer_get(uint32_t unit);
// os_timer_get(unit) cut to 32 bits, minus `start` (wrapping).
int32_t os_timer_elapsed(int32_t start, uint32_t unit);
// Counts per second of the performance counter; 0 before os_timer_init.
uint64_t os_timer_frequency();
// The raw performance counter; 0 before os_timer_init.
uint64_t os_timer_counter();
