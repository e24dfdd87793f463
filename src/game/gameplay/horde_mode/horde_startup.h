// The wave-survival mode's table. For now it is not read: the call exists
// and does nothing. Main thread.
#pragma once

// Reads horde_mode.xtbl.
void horde_mode_load();
