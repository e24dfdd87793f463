// The in-game state's settings and queries as the rest of the game asks
// them.
//
// The co-op settings: the join type of the session this machine offers
// (0, 1 or 2; 2 makes the session private) and friendly fire,
// "murrow_pell" (0 off, 1 on, 2 light). A guest of a session cannot change
// either. Main thread only.
#pragma once

#include <cstdint>

#include "game/gamewide/gameplay_slots.h"

// Whether the story's opening plays: the loaded world is the city (its name
// begins with "kmz_city", any case), the wave-survival mode is off, the
// level's settings have bit 0 or bit 2, and the missions say the opening is
// still to come.
bool game_is_in_opening();

// Registers the four synced co-op settings with the multiplayer core (for
// now nothing: they are not synced yet).
void gameplay_synced_settings_register();

// Default of both settings.
constexpr int32_t COOP_SETTING_DEFAULT = 1;

// Ignored on a guest; nothing when unchanged. On the host of a session the
// kind is reported (unless the session is past its state 1 or the change is
// between 0 and 1) and the session's join setting follows.
void coop_join_type_set(int32_t kind);
int32_t coop_join_type_get();
// The session's join value of a join type: 1 -> 1, 2 -> 3, else 0.
int32_t coop_join_type_session_value(int32_t kind);
// Ignored on a guest.
void coop_friendly_fire_set(int32_t value);
int32_t coop_friendly_fire_get();
// Both back to their initial values (a new game, tests).
void coop_settings_reset();
