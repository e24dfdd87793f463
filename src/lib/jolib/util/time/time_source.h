// The clock that the frame timer and the input code read, and the sleep the
// frame timer uses. By default the performance-counter timer and the OS
// sleep; tests hand in their own so that no test sleeps to reach a timer.
// Main thread only.
#pragma once

#include <cstdint>

struct time_source {
    uint64_t (*now_us)(void* context);             // microseconds, monotonic
    void (*sleep_ms)(void* context, uint32_t ms);  // may also advance a fake clock
    void* context;
};

// Replaces the source; null goes back to the performance counter and the OS
// sleep. The source must stay alive until replaced.
void time_source_set(const time_source* source);

// Microseconds of the current source.
uint64_t time_source_us();
// Milliseconds of the current source cut to 32 bits (wraps after 49 days;
// the input code compares such times by difference).
int32_t time_source_ms();
void time_source_sleep_ms(uint32_t ms);
// Waits at most `ms` for something another thread brings: with the OS clock
// `wait(ms)` blocks until it comes or the time is up; a source of a test's
// own sleeps the whole `ms` through its sleep instead, so that its clock
// moves as it always did.
void time_source_wait_ms(uint32_t ms, void (*wait)(uint32_t ms));
