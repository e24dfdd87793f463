// The wave-survival mode at level end. For now only the calls the game core
// makes exist, and they do nothing. Main thread unless said otherwise.
#pragma once

// Resets the wave-survival records and clears the hood of the local player. For
// now nothing.
void horde_level_end();
