// The in-game state (game state 5) and its queries as the rest of the game
// asks them. Main thread, except where said.
#pragma once

#include <cstdint>

#include "game/gamewide/coop_settings.h"
#include "game/gamewide/gameplay_slots.h"

// Whether the story's opening plays: the loaded world is the city (its name
// begins with "kmz_city", any case), the wave-survival mode is off, the
// level's settings have bit 0 or bit 2, and the missions say the opening is
// still to come.
bool game_is_in_opening();

/// Registers the in-game state, game state 5 (not an overlay).
void gameplay_state_register();
/// The in-game frame work of states 5 and 6, called by the main loop's frame.
void gameplay_frame();

/// The callbacks of state 5. Enter and exit take the state below (enter: the
/// previous top; exit: the next top).
void gameplay_state_enter(int32_t previous);
void gameplay_state_exit(int32_t next);
void gameplay_state_update();
/// Returns at once while the video, teleport or synchronised-pause state is
/// on top.
void gameplay_state_frame();

/// Set by every in-game pass (the leave-to-title step reads it).
bool gameplay_state_in_game();
/// True while the exit callback leaves the game.
bool gameplay_state_leaving();
/// Whether the last exit went to the city load (state 4).
bool gameplay_state_next_is_city_load();

/// Unpauses until the game is no longer paused; at most as many unpauses as
/// the pause count read first, plus one, so a pause that does not lower the
/// count cannot hold the caller.
void gameplay_unpause_all();
