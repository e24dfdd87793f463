// The diversions' start-up. For now no table is read: the call exists and
// does nothing. Main thread.
#pragma once

// Loads the challenge tables.
void challenges_load();
