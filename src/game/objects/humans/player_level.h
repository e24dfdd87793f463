// Humans and players at level start and end. For now only the calls the game
// core makes exist, and they do nothing. Main thread unless said otherwise.
#pragma once

class hood;
class player;

// Clears a player flag. For now nothing.
void player_level_flag_clear();
// Clears the human lists. For now nothing.
void human_lists_level_start();
// Sets its timer to its minutes value x 60,000 ms. For now nothing.
void income_timer_start();
// Refreshes the player's customization: decals, morphs and the third
// customization step. For now nothing.
void player_customization_refresh_all();
// Flags every character definition of the loaded extra-resources list for
// release. For now nothing.
void character_stream_mark_all_for_release();
// Releases every character definition flagged for release: its material maps
// and its streaming containers. For now nothing.
void character_stream_release_marked();
// Runs the three player level-end resets. For now nothing.
void player_customization_level_end();
// The player's current hood (for now none) and its change. For now nothing.
hood* player_get_current_hood(const player* target);
void player_set_current_hood(player* target, hood* current);
