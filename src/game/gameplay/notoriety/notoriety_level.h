// Notoriety and gameplay support at level start and end. For now only the calls
// the game core makes exist, and they do nothing. Main thread unless said
// otherwise.
#pragma once

// Clears its count and marks its 20 entries. For now nothing.
void notoriety_levels_level_start();
// Links its 63 entries and clears its 20 records. For now nothing.
void gameplay_support_lists_level_start();
// Clears the four notoriety record groups. For now nothing.
void notoriety_records_level_start();
// Registers the synced value "difficulty"; in the city it sets up the four
// difficulty records. For now nothing.
void difficulty_level_start();
// Resets the notoriety records and registers the synced flags "in_owned_store"
// and "notoriety_halt_increase". For now nothing.
void notoriety_level_start();
// Clears a flag bit of its 40 records and a count. For now nothing.
void gameplay_support_flags_level_start();
// Runs its table step. For now nothing.
void notoriety_tables_level_start();
// Sets its flag and clears its four counts. For now nothing.
void notoriety_counts_level_start();
// Resets its records and timers. For now nothing.
void notoriety_timers_level_start();
// Clears its values. For now nothing.
void notoriety_values_level_start();
// Releases the per-level gameplay-support records: their map indicators, spawn
// resources and script threads. For now nothing.
void gameplay_support_level_end();
// Resets the synced system that it holds. For now nothing.
void notoriety_sync_level_end();
// Removes its physics phantoms from the physics world and clears them. For now
// nothing.
void notoriety_phantoms_level_end();
