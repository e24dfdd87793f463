// Thread dispatchers: a thread registers itself once and from then on runs,
// in each of its Update calls, the jobs other threads posted to it and its
// own due timers. Callbacks thereby run on the thread that asked for them.
#pragma once

#include <cstdint>

#include "tkonline/async/dfunction.h"
#include "tkonline/core/dresult.h"

namespace tk::async {

using DispatcherJob = utilities::DFunction<void()>;

enum DispatcherCode : int32_t {
    kTimerIdInUse = -852,
    kTimerJobEmpty = -853,
    kPostJobEmpty = -854,
    kDispatcherEmpty = -855,  // empty handle, or a dispatcher whose thread has ended
    kNotADispatcher = -856,
};

struct DispatcherState;

// Names one registered dispatcher. The serial tells a live dispatcher from
// a later one at the same address: posting to a thread that has ended is
// refused instead of touching freed state.
struct DispatcherHandle {
    DispatcherState* State = nullptr;
    uint64_t Serial = 0;

    bool IsEmpty() const { return State == nullptr; }
    bool operator==(const DispatcherHandle& other) const = default;
};

// The time source of one dispatcher thread, in nanoseconds of a monotonic
// clock. Tests install a fake one to run timers in virtual time.
struct DispatcherClock {
    int64_t (*Now)(void* context) = nullptr;
    void (*SleepFor)(void* context, int64_t nanoseconds) = nullptr;
    void* Context = nullptr;
};

class Dispatcher {
public:
    static Dispatcher& Instance();

    DispatcherHandle CreateDispatcher(const char* name);
    DispatcherHandle CurrentDispatcher();
    core::DResult Post(const DispatcherHandle& handle, DispatcherJob&& job, bool run_inline_if_current);
    // Repeating timers need an interval above zero (-999 otherwise): one at
    // zero or below would be re-armed at or before its old due time and
    // never leave the Update that runs it.
    core::DResult StartTimer(uint64_t& timer_id, DispatcherJob&& job, int64_t interval_ns, bool repeat);
    void StopTimer(uint64_t& timer_id);
    core::DResult Update(bool run_timers, int32_t minimum_frame_ms);
    void SetThreadName(const char* name);

    // The calling thread's clock; null restores the steady clock.
    void SetClock(const DispatcherClock* clock);
    // The name the calling thread registered with, or null.
    const char* CurrentName();

private:
    Dispatcher() = default;
};

}  // namespace tk::async
