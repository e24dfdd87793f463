// The in-game menus, game state 6.
#pragma once

/// Reads control_scheme_text.xtbl and registers state 6 (not
/// an overlay). For now no table is read and the callbacks are empty: the
/// state can be pushed and popped and does nothing while it is up.
void ingame_menu_state_register();
