// The game's release of its online services at exit.
#pragma once

/// Releases the telemetry client (its unsent batches go to the spool), the
/// online platform and libcurl. Safe when they were never started.
void online_shutdown();
