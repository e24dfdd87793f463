// The in-game state's queries as the rest of the game asks them. Main
// thread, except where said.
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
