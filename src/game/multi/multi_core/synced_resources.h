// Synced resources: the values the session keeps alike on every machine, per
// level. For now only the calls the game core makes exist, and they do nothing.
// Main thread unless said otherwise.
#pragma once

// Allocates 118,784 bytes as the "synced_resource" page pool (1,024-byte pages)
// and starts the "synced_resource" synced system. For now nothing.
void synced_resources_level_start();
// Resets the "synced_resource" synced system and empties its page pool. For now
// nothing.
void synced_resources_level_end();
