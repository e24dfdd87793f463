// The gameplay state's slot and co-op settings, as the rest of the game
// asks them. The slot says whether an activity (0), a diversion (1), a
// mission (3) or nothing in particular (2, "Normal") is current; for now no
// slot is ever requested, so it stays 2.
//
// The co-op settings: the join type of the session this machine offers
// (0, 1 or 2; 2 makes the session private) and friendly fire,
// "murrow_pell" (0 off, 1 on, 2 light). A guest of a session cannot change
// either. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t GAMEPLAY_SLOT_ACTIVITY = 0;
constexpr int32_t GAMEPLAY_SLOT_DIVERSION = 1;
constexpr int32_t GAMEPLAY_SLOT_NORMAL = 2;
constexpr int32_t GAMEPLAY_SLOT_MISSION = 3;

int32_t gameplay_get_current();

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
