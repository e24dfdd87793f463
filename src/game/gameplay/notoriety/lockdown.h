// The city's lockdown by the military organisation: while it lasts, a fixed
// set of roadblocks stands at named spawn points. For now there are no
// lockdown roadblocks (their table and the spawning are not built): only
// the lockdown flag is kept. Main thread only.
#pragma once

// In a session, on the host only, when the value changes: the flag takes
// the value (switching on will first clear the roadblocks this machine
// owns; switching off, the standing lockdown roadblocks).
void lockdown_set(bool on);
// The lockdown flag; false after each level start.
bool lockdown_is_on();
// The flag cleared (level start, tests).
void lockdown_reset();
