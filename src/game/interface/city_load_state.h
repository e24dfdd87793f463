// The city load screen, game state 4.
#pragma once

/// Registers state 4 (not an overlay). For now its callbacks are empty: the
/// state can be pushed and popped and does nothing while it is up.
void city_load_state_register();
