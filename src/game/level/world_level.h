// World loading at level start and end: its slots, streaming, counts, bounds
// and record lists. For now only the calls the game core makes exist, and they
// do nothing. Main thread unless said otherwise.
#pragma once

// Clears three handles and rebuilds its 17-entry free list. For now nothing.
void world_slots_level_start();
// Clears the world streaming flags and counters. For now nothing.
void world_stream_level_start();
// Clears its three counts. For now nothing.
void world_counts_level_start();
// Resets the world bounds and sets four limits to 1,073,741,823. For now
// nothing.
void world_bounds_reset();
// Rebuilds its record free lists. For now nothing.
void world_record_lists_level_start();
// Sets its 64 entries to the current value and clears its count. For now
// nothing.
void world_zone_table_level_start();
// Unlinks every record of its two-level list. For now nothing.
void world_record_lists_level_end();
// Under the world read-write lock, releases its per-level entries. For now
// nothing.
void world_entries_level_end();
// Releases the zone layout and the world streaming allocator, and the temporary
// packfile mounts . For now nothing.
void world_layout_level_end();
