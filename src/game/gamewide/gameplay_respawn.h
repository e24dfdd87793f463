// The local player's respawn after a death or an arrest, and what a player's
// death sets off. Main thread.
#pragma once

class player;

/// The local player's respawn: the first call starts the fade to black and
/// returns; a later one, once the screen is covered, charges the player for
/// the death or arrest and places it at the first respawn place on offer.
/// Other players, and no player, return at once.
void gameplay_respawn_player(player* target);
/// A player died: arms its respawn unless something else handles the death
/// and, for the local player, shows the death. Nothing for no player.
void gameplay_player_died(player* target);
/// Clears the flag that the respawn paused the game's sound (tests).
void gameplay_respawn_reset();
