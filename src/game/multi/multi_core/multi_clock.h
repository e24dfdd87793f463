// The millisecond clocks of the multiplayer core, behind one seam so that
// tests reach the 500 ms, 5 s and 10 s timers without sleeping.
#pragma once

#include <cstdint>

// The real-time millisecond count of the frame (wraps after 49 days; every
// comparison of two values is by unsigned difference).
uint32_t multi_now_ms();

// Replaces the clock; null brings back the system's. Main thread, at set-up.
using multi_clock_fn = uint32_t (*)();
void multi_clock_set(multi_clock_fn clock);
