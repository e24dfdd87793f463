// The job scheduler: six worker threads in three groups run short jobs (a
// function and two arguments) that callers queue into job lists and later
// wait for. A caller owns a list from scheduler_get_list until
// scheduler_wait_list; the workers of a group take queued jobs from every
// list of their group.
#pragma once

#include <cstdint>

class v_allocator;

// Role bits that select a group (the same bits place the workers on cores).
constexpr uint32_t SCHEDULER_ROLE_GROUP_0 = 0x0800;
constexpr uint32_t SCHEDULER_ROLE_GROUP_1 = 0x1000;
constexpr uint32_t SCHEDULER_ROLE_GROUP_2 = 0x0400;

constexpr uint32_t SCHEDULER_GROUP_COUNT = 3;
constexpr uint32_t SCHEDULER_WORKERS_PER_GROUP = 2;
constexpr uint32_t SCHEDULER_LISTS_PER_GROUP = 10;
constexpr uint32_t SCHEDULER_JOBS_PER_LIST = 200;
constexpr uint64_t SCHEDULER_SCRATCH_POOL_SIZE = 0x40000;  // per worker
constexpr uint32_t SCHEDULER_WORKER_STACK_SIZE = 0x80000;

// Called on a worker with the two arguments given at queuing.
using scheduler_job_fn = void (*)(void* first, void* second);

struct scheduler_job_list;  // owned by the scheduler, lent to one caller at a time

// Bytes scheduler_start takes from its allocator: one scratch pool per
// worker (0x180000).
uint64_t scheduler_memory_needed();

// Starts the six workers, each with a scratch pool of 0x40000 bytes taken
// from `allocator` (so the allocator must hold scheduler_memory_needed() for
// every start). Main thread; the thread table must be initialised. Once
// started, later calls do nothing and return true. False when a worker could
// not be created: the workers that did start are stopped again.
bool scheduler_start(v_allocator* allocator);

// Stops and joins the six workers; queued jobs that no worker took stay
// queued. Does nothing when the scheduler is not started. Main thread; no
// job may be running code that waits on a list when this is called.
void scheduler_stop();

bool scheduler_is_started();

// A job list of the group selected by `role` (one of the SCHEDULER_ROLE_
// bits), now owned by the caller; null when all 10 lists of the group are
// owned or the role selects no group. Any thread.
scheduler_job_list* scheduler_get_list(uint32_t role);

// Queues fn(first, second) into the caller's list and wakes a worker of the
// group. False, and nothing queued, when the list is null or not owned, or
// when all 200 of its jobs are queued, taken or running.
bool scheduler_queue_job(scheduler_job_fn fn, void* first, void* second, scheduler_job_list* list);

// Waits until every job of *list has finished, frees its jobs, gives the
// list back and sets *list to null. Returns whether the list was owned;
// false and nothing done when list or *list is null. Must be called for
// every list taken, also when nothing was queued.
//
// A job may itself take a list, queue into it and wait for it, but only on a
// group other than the one running it, and no chain of such waits may lead
// back to a group that is waiting: a group has two workers, and once both sit
// in a wait on their own group no worker is left to run what they wait for.
// (The workers must be running, or the wait never ends.)
bool scheduler_wait_list(scheduler_job_list** list);
