// Fixed sequences of calls (a driver's pass, a level start) as tables of
// {name, function}. The runner notes each name in the call trace before it
// calls the function, so a test can check the order of a sequence without
// any callee taking part; with the trace off a table costs one relaxed
// atomic load besides its calls. Steps that take arguments or run under a
// condition are written in code with call_step_note before the call.
#pragma once

#include <cstddef>

#include "lib/jolib/util/debug/call_trace.h"

struct call_step {
    const char* name;
    void (*run)();
};

inline void call_step_note(const char* name)
{
    call_trace_note_step(name);
}

// The trace switch is read once per table, so a table with the trace off
// costs its calls and one relaxed load.
inline void call_steps_run(const call_step* steps, size_t count)
{
    if (!call_trace_enabled()) {
        for (size_t i = 0; i < count; ++i) {
            steps[i].run();
        }
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        call_trace_note_step(steps[i].name);
        steps[i].run();
    }
}

template <size_t N>
void call_steps_run(const call_step (&steps)[N])
{
    call_steps_run(steps, N);
}
