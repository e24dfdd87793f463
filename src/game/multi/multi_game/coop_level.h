// The co-op layer and clip recording at level start. For now only the calls the
// game core makes exist, and they do nothing. Main thread unless said
// otherwise.
#pragma once

// When the co-op lobby is on: reports the session kind ("private" or "open" on
// the host, "joined" on a client) and installs its callbacks. For now nothing.
void coop_lobby_level_start();
// The clip playback level-start step. For now nothing.
void machinima_level_start();
