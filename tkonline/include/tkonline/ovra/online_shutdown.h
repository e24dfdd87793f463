// The game's release of its online services at exit.
#pragma once

/// Flushes and releases the telemetry client and the online platform. Safe
/// when they were never started; for now neither is started by the game, so
/// there is nothing to release.
void online_shutdown();
