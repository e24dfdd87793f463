// The start-up's ordered tables: each step names the function it calls (noted
// in the call trace before the call), the boot progress it sets when done,
// and whether a quit check and a loading pulse stand before it. A quit found
// at a check stops the table there. Main thread.
#pragma once

#include <cstddef>

/// A step that sets no boot progress.
constexpr float STARTUP_NO_PROGRESS = -1.0f;

struct startup_step {
    const char* name;
    void (*run)();
    float progress;   // STARTUP_NO_PROGRESS or 0..1, set after the step
    bool quit_check;  // stop here when a quit was requested
    bool pulse;       // loading_pulse before the step
};

/// Runs the steps in order; false when a quit check stopped them.
bool startup_steps_run(const startup_step* steps, size_t count);

template <size_t N>
bool startup_steps_run(const startup_step (&steps)[N])
{
    return startup_steps_run(steps, N);
}

/// Tests: `observer` (null: none) is told the index of each step after it ran
/// and of each quit check as it is taken (check true); with `dry_run` the
/// steps are noted, checked and observed but their functions are not called.
void startup_steps_set_test_mode(void (*observer)(size_t index, bool check), bool dry_run);
