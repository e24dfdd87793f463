// The world's streaming holds: a set of bits, any of which holds back the
// world streaming's new loads. Bit 0 is the streaming queue's memory wait
// (set while the container at the head of the queue waits for memory), bits
// 1 and 4 the in-game state's ambient holds (many containers loading, a fast
// camera). Any thread: the queue's notice may come from the streaming
// thread.
#pragma once

#include <cstdint>

constexpr uint32_t WORLD_STREAM_HOLD_MEMORY = 0;
constexpr uint32_t WORLD_STREAM_HOLD_LOADING = 1;
constexpr uint32_t WORLD_STREAM_HOLD_CAMERA = 4;

// Sets or clears one bit (0-31; others ignored).
void world_stream_hold_set(bool set, uint32_t bit);
// Whether any bit is set.
bool world_stream_held();
// The memory-wait notice: bit 0.
void world_stream_hold0_set(bool set);
