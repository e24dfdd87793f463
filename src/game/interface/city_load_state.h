// The city load screen, game state 4.
#pragma once

/// Registers state 4 (not an overlay). For now its callbacks are empty: the
/// state can be pushed and popped and does nothing while it is up.
void city_load_state_register();
/// The city load screen's frame, after the hand-over while state 4 is on
/// top. For now the screen draws nothing.
void city_load_render_frame();
