// Thin mutex records for code that keeps a mutex as a handle. The mutex is
// re-entrant: the owning thread may wait on it again and must release it as
// often. Any thread may use a created record; create and close it once.
#pragma once

#include <cstdint>

constexpr intptr_t OS_MUTEX_INVALID_HANDLE = -1;

struct os_mutex {
    intptr_t handle = OS_MUTEX_INVALID_HANDLE;
};

// Creates an unnamed mutex that nobody owns.
void os_mutex_create(os_mutex* mutex);
// Closes the mutex unless the handle is the invalid value; the record then
// holds the invalid value. The mutex must not be owned.
void os_mutex_close(os_mutex* mutex);
// Takes ownership: waits without limit when wait is true, otherwise only
// tries. True when the caller now owns the mutex; false on an invalid record.
bool os_mutex_wait(os_mutex* mutex, bool wait);
// Gives up one level of ownership held by the calling thread.
void os_mutex_release(os_mutex* mutex);
