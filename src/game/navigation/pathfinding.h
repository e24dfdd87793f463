// Path finding over the navigation mesh and the road network. For now only
// the calls the game core makes exist, and they do nothing. Main thread
// only.
#pragma once

// Start-up: the path-finding service (for now nothing).
void pf_init();
// Level start: clears the path records and runs the reset callbacks (for
// now nothing).
void navigation_level_start();
// Level start: the navigation level start and the two path resets (for now
// nothing).
void navigation_paths_level_start();
// Per pass (for now nothing).
void pf_update();
