// The stats table. For now it is not read: the call exists and does nothing.
// Main thread.
#pragma once

// Reads stats.xtbl.
void stats_load();
