// The UI framework at level start and end. For now only the calls the game core
// makes exist, and they do nothing. Main thread unless said otherwise.
#pragma once

// Runs the front end level-start step and clears its two flags. For now
// nothing.
void ui_level_start();
// Sets the overlay request to none and unlocks it. For now nothing.
void ui_overlay_level_start();
// Applies a requested overlay mode: leave callback of the current mode, enter
// callback of the new one. For now nothing.
void ui_overlay_update();
// Resets the front end per-level records (the options snapshot, menu records
// and 320-entry list). For now nothing.
void ui_level_end();
