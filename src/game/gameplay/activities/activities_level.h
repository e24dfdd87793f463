// Activities at level start. For now only the calls the game core makes exist,
// and they do nothing. Main thread unless said otherwise.
#pragma once

// Clears its two values. For now nothing.
void activities_level_start();
