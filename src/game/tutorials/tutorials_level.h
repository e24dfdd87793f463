// Tutorials at level start and end. For now only the calls the game core makes
// exist, and they do nothing. Main thread unless said otherwise.
#pragma once

// Resets the tutorial records (at most 210) and the "tutorial_responder" data
// responder. For now nothing.
void tutorial_level_start();
// Closes the open tutorials (runs the script callback "tutorial_close" for
// each) and empties the list. For now nothing.
void tutorial_level_end();
