// The city-load thread: the one-shot worker that loads the world while the
// city-load state shows its load screen. It sets up its scratch pool, makes
// itself the streaming system's thread and the world's owner, runs
// world_load and publishes the result. The city-load state, its screen and
// its start rule are not built yet; these calls are what it will use.
//
// Threads: start, result and finish on the main thread; the result is
// published with a release store and read with an acquire load, so that
// everything the load wrote is visible to the reader of a final result.
#pragma once

#include <cstdint>

constexpr uint32_t CITY_LOAD_THREAD_STACK_SIZE = 256 * 1024;
constexpr uint64_t CITY_LOAD_SCRATCH_SIZE = 64 * 1024;

// city_load_thread_result while the thread works, and its two final values.
constexpr int32_t CITY_LOAD_RUNNING = 0;
constexpr int32_t CITY_LOAD_DONE = 1;
constexpr int32_t CITY_LOAD_FAILED = -1;

// The thread's entry: loads the world, publishes CITY_LOAD_DONE or
// CITY_LOAD_FAILED and returns 0.
uint32_t city_load_thread_main(void* arg);
// Starts "city_load_thread". False when one is already started and not
// finished, or the thread table refuses it (nothing is published then).
bool city_load_thread_start();
// CITY_LOAD_RUNNING until the thread publishes its result.
int32_t city_load_thread_result();
// Once the result is in: waits for the thread's end and makes the calling
// thread the streaming system's and the world's owner again. Nothing when
// no thread was started.
void city_load_thread_finish();
