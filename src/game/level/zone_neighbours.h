// What the zone load hands to other subsystems, seen from the tests: every
// stand-in service a zone load calls notes "<name> <zone id>" in the call
// trace, keeps a count of what it holds, and can be told to fail its next
// call, so that tests compare the calls with hand-written lists and check
// that a failure anywhere leaves nothing held. Main thread (the thread that
// runs the stream step).
#pragma once

#include <cstdint>

// Notes the call; false when a test asked this name to fail once (the
// request is used up).
bool zone_neighbour_call(const char* name, uint32_t zone_id);
// Makes the next call of `name` fail.
void zone_neighbour_fail_once(const char* name);
// Forgets every request to fail.
void zone_neighbour_fail_clear();

// Counts what the stand-ins hold: +1 for each thing taken, -1 for each given
// back. The total is 0 when every zone has let go of everything.
void zone_neighbour_hold(int32_t delta);
int32_t zone_neighbour_held();
