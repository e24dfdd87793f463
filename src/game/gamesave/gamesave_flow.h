// The save and load flow as the game core waits on it: whether a save is
// with the writer and the flow's step that pushes it along. For now no save
// is written: none is in flight unless a test puts one there. Main thread.
#pragma once

#include <cstdint>

// A save image is with the writer (the save-in-flight flag).
bool gamesave_is_in_flight();
// The flow's step: polls the writer and finishes a save it has written;
// `force` starts a pending autosave at once (for now there is none). A save a
// test put in flight is written after its steps.
void gamesave_update(bool force);
// Tests: a save in flight that is written after `steps` calls of
// gamesave_update; 0 takes it out of flight.
void gamesave_set_in_flight_steps(int32_t steps);
