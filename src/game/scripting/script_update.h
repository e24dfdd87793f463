// Game scripting's per-pass steps. For now no script runs. Main thread.
#pragma once

class player;

// Script groups and restricted zones (for now nothing).
void script_zones_update();
// Script objects (for now nothing).
void script_objects_update();
// Starts the player's script death callback once, with the names of the
// player and of its killer while the killer exists, is usable and is not
// being destroyed (for now nothing).
void script_player_death_start(player* target);
