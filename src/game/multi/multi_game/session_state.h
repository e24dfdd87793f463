// The co-op session screen, game state 3.
#pragma once

/// Registers state 3 (not an overlay). For now its callbacks are empty: the
/// state can be pushed and popped and does nothing while it is up.
void session_state_register();
