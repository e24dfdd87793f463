// The teleport screen held while the world streams around a new place, game
// state 8.
#pragma once

/// Registers state 8 (not an overlay). For now its callbacks are empty: the
/// state can be pushed and popped and does nothing while it is up.
void async_teleport_register();
/// The HUD's teleport screen, after the hand-over while state 8 is on top.
/// For now it draws nothing.
void async_teleport_frame();
