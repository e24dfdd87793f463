// The periodic tasks of the main audio thread (the play list, the bank task):
// a fixed pool of 16, each run once per pass of the thread.
#pragma once

#include <cstdint>

constexpr uint32_t AUDIOLIB_TASK_COUNT = 16;

// Called with its user data, the millisecond timer and the ms since its last
// run; a nonzero answer removes the task.
using audiolib_task_fn = uint8_t (*)(void* user, uint32_t now_ms, uint32_t since_ms);

// Empties the pool (start-up).
void audiolib_tasks_reset();
// 0, or -11 when all 16 records are taken. A null name becomes "UN-NAMED".
int32_t audiolib_task_add(audiolib_task_fn callback, const char* name, void* user);
// Runs every task once in the pool's order, under the pool lock.
void audiolib_tasks_run();
// Returns every task record to the pool (the thread's stop).
void audiolib_tasks_release_all();
// The name and longest run (ms) of the task registered under `user`; false
// when there is none.
bool audiolib_task_find(void* user, const char** name, uint32_t* longest_ms);
