// Count-downs on the session's shared clock, so that timers both machines
// show run down together; without a session they read the local clocks.
// Main thread.
#pragma once

#include <cstdint>

enum multi_timer_clock : uint8_t {
    MULTI_TIMER_GAME = 0,  // stops while the game is paused
    MULTI_TIMER_REAL = 1,
};

struct multi_timer {
    int32_t deadline = 0;  // clock time it runs out; 0: not set
    int32_t held = 0;      // milliseconds left while held; 0: running
    uint8_t clock = MULTI_TIMER_GAME;
};

void multi_timer_init(multi_timer* timer, uint8_t clock);
int32_t multi_timer_now(const multi_timer* timer);
void multi_timer_set(multi_timer* timer, int32_t milliseconds);
// While held: adds to the remainder and returns it; else moves the
// deadline and returns 0.
int32_t multi_timer_add(multi_timer* timer, int32_t milliseconds);
// Never below 0.
void multi_timer_subtract(multi_timer* timer, int32_t milliseconds);
// Set, not held, and the clock reached the deadline.
bool multi_timer_elapsed(const multi_timer* timer);
int32_t multi_timer_remaining(const multi_timer* timer);
void multi_timer_resume(multi_timer* timer);
