// The game's start-up of the UI system: its hooks, the UI project and the
// game's Lua functions, and the UI functions the game calls by name.
#pragma once

struct lua_State;

/// Installs the game's host tables and starts the UI system, loads the UI
/// project "game.kael_proj" and registers the game's Lua functions; the
/// project load's result. For now the project lists no documents.
bool ui_project_init();
/// Sets the game's Lua functions in the UI's Lua state. For now there is no
/// UI Lua state: nothing.
void ui_register_game_lua_functions(lua_State* state);

/// Calls the UI's Lua function `name` with one number. For now there is no
/// UI Lua state: the calls the boot makes ("Main_menu_gameboot_complete",
/// "Pause_menu_save_for_server_drop") are accepted and the last value of
/// each is kept; other names are refused (false). Any thread.
bool ui_function_call(const char* name, float value);
/// The last value `name` was called with; false when it never was.
bool ui_function_last_value(const char* name, float* value);
/// Forgets the recorded calls (tests).
void ui_function_calls_clear();
