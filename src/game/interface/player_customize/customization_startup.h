// Customization and player creation at start-up. For now no table is read:
// the calls exist and do nothing. Main thread.
#pragma once

// Loads the customization outfits, items, defaults, stores and flags
// tables.
void customization_load();

// Loads the player creation tables.
void player_creation_load();

// Sets up the customization state.
void customization_state_init();
