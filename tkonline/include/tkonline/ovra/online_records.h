// Online services: the per-level records. For now only the calls the game core
// makes exist, and they do nothing. Main thread unless said otherwise.
#pragma once

// Resets its four records. For now nothing.
void online_records_reset();
