// The diversions' per-pass steps and what the in-game state asks of them.
// For now no diversion runs. Main thread.
#pragma once

// Diversion hooks (for now nothing).
void diversion_hooks_update();
// Diversions (for now nothing).
void diversion_system_update();
// Diversions after physics (for now nothing).
void diversions_post_update();
// Whether a running diversion handles the player's death itself (for now not).
bool diversion_handles_death();
