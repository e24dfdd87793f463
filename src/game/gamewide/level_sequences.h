// The level start and end sequences: fixed lists of the subsystems'
// level hooks that bring every gameplay system into a clean state for a new
// level and take it down again.
//
// Per level: level_start_prepare (before anything of the world loads), then
// level_start_finish (once the world, the mission tables and the level are
// loaded); both run on the city-load thread while the main thread keeps
// running the city-load state. Then play; then level_end_release and
// level_end_reset on the main thread.
//
// Two guards keep the halves paired: prepare sets the prepared flag, which
// the reset half tests and clears; finish sets the started flag, which the
// release half tests and clears. A load that fails before finish leaves the
// level prepared only: the end then skips the release half and runs the
// reset half. An end without a start does nothing. The flags are atomics so
// that the hand-over between the city-load thread and the main thread is
// visible; the halves themselves never overlap.
#pragma once

void level_start_prepare();
// True once the level is ready (every step runs; none reports a failure).
bool level_start_finish();
// Tests: the next level_start_finish answers false before it runs a step
// (the world load's failure exit after the level start).
void level_start_finish_fail_once();
void level_end_release();
void level_end_reset();

bool level_is_prepared();
bool level_is_started();
