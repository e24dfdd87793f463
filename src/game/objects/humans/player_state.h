// A player's state as the in-game state, its respawn and its death handling
// read and change it. For now a player carries none of it: the queries answer
// "nothing pending, no cash, not arrested, not dead" and the changes do
// nothing. Main thread.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

class player;

// Whether the player's respawn timestamp is set, and whether it has been
// reached.
bool player_respawn_timer_is_set(const player* target);
bool player_respawn_time_reached(const player* target);
// Takes the player's respawn request: true (and cleared) when it was set.
bool player_respawn_request_take(player* target);
// The respawn flag of the local player's request.
bool player_respawn_flag(const player* target);
// Sets the respawn timestamp ms ahead and marks the player as waiting.
void player_respawn_time_set(player* target, int32_t ms);
// The configured respawn fade and the delay before a respawn, in ms.
int32_t player_respawn_fade_ms(const player* target);
int32_t player_respawn_delay_ms(const player* target);
// Holds the player's respawn for ms after it happened.
void player_respawn_hold(player* target, int32_t ms);

bool player_is_arrested(const player* target);
bool player_is_dead(const player* target);
bool player_is_hidden(const player* target);
// The no-charge flag: the next respawn costs nothing.
bool player_no_charge(const player* target);
void player_no_charge_clear(player* target);

// Cash in cents, and its change by a signed amount for a reason.
int64_t player_cash_cents(const player* target);
void player_cash_change(player* target, int64_t cents, int32_t reason);

// The player's own respawn place when it has a respawn callback.
bool player_own_respawn_place(player* target, vector3* position, matrix33* orientation);
void player_get_placement(const player* target, vector3* position, matrix33* orientation);
void player_teleport(player* target, const vector3& position, const matrix33& orientation);

// Leaves any vehicle the player drives or uses, then clears its state.
void player_vehicle_leave(player* target);
void player_state_clear(player* target);
// The player's respect level, as the online layer is told it.
int32_t player_respect_level(const player* target);

// Stops the objects of the player's attention.
void player_attention_stop(player* target);
// Clears the marks of the weapon in an inventory slot (0-10, then the four
// extra slots 11-14).
void inventory_weapon_marks_clear(player* target, int32_t slot);
