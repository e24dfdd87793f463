// Diversions at level start. For now only the calls the game core makes exist,
// and they do nothing. Main thread unless said otherwise.
#pragma once

// Clears its values. For now nothing.
void diversions_level_start();
