// The game's UI context: the script state of the game's own UI documents,
// which the game pauses with its pause reasons. For now the UI system does
// not create one: it is null until set (tests set a state of their own).
// Main thread.
#pragma once

struct lua_State;

lua_State* ui_game_context_get();
void ui_game_context_set(lua_State* state);
