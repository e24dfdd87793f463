// Customization's per-pass and frame steps and the pending player join. For
// now nothing is customized and no join is pending. Main thread.
#pragma once

// Per pass (for now nothing).
void customization_update();
// Frame side, after the hand-over (for now nothing).
void customization_frame();
// The stores' frame side (for now nothing).
void store_frame();
// Whether a player join waits for the in-game state (for now never).
bool customization_join_pending();
// Marks the pending join done (for now nothing).
void customization_join_mark();
