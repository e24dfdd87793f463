// Stats at level start and end. For now only the calls the game core makes
// exist, and they do nothing. Main thread unless said otherwise.
#pragma once

// Runs the per-level reset of each stat row (rows 68 to 216 are kept while a
// saved game is restored) and, when a user is signed in, reads the rows back
// from the two stats pages of the player profile. For now nothing.
void stats_level_start();
// Initialises each stat row that the profile does not hold and that a saved-
// game restore does not keep. For now nothing.
void stats_defaults_level_start();
// Unless a game transition is pending or flag bit 0 of the level settings is
// set, writes the stat and achievement rows into the two stats pages of the
// player profile; then sets the stats level-ended flag; no result. For now
// nothing.
void stats_level_end();
