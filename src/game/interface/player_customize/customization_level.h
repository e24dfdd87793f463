// Customization and stores at level start and end. For now only the calls the
// game core makes exist, and they do nothing. Main thread unless said
// otherwise.
#pragma once

class player;

#include <cstdint>

// Computes the keys of the 13 customization material slot names. For now
// nothing.
void customization_slots_level_start();
// Runs two customization resets and sets its flag. For now nothing.
void customization_level_start();
// Runs its list reset. For now nothing.
void customization_lists_level_start();
// Resets the store records and registers the synced flags
// "store_character_server_finished" and "store_character_client_finished". For
// now nothing.
void store_character_sync_register();
// Rebuilds the clothing record free lists; returns true. For now nothing.
void clothing_lists_level_start();
// Arguments a slot (-1 all) and a flag; clears the customization slots that the
// player does not wear and refreshes them. For now nothing.
void customization_slots_reset(int32_t slot, bool refresh);
// Unregisters the synced flags "store_character_server_finished" and
// "store_character_client_finished" . For now nothing.
void store_character_sync_unregister();
// Clears the customization count and its two lists. For now nothing.
void customization_lists_level_end();
// Dresses the player in the stored customization; `done` runs when it is
// applied. For now nothing.
void customization_apply_to_player(player* target, void (*done)(), bool keep_current);
