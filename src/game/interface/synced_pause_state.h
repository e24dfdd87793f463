// The pause both co-op players see, game state 9.
#pragma once

/// Registers state 9 (not an overlay). For now its callbacks are empty: the
/// state can be pushed and popped and does nothing while it is up.
void synced_pause_state_register();
/// The HUD's pause screen, after the hand-over while state 9 is on top. For
/// now it draws nothing.
void synced_pause_frame();
