// The gameplay events: what the rest of the game tells the running
// activity, diversion or mission (the current gameplay slot). Each event is
// a numbered callback of the slot's record (6 to 28); the raisers are: 6
// and 7 the HUD; 9 the co-op layer; 10, 13 and 21 the humans; 11 and 14
// objects and debris; 12, 15 and 20 vehicles; 16 level objects, which ask
// and get a pointer back; 17 players; 19, 27 and 28 human movement and
// combat; 22 the world; 23 level objects. Main thread only.
#pragma once

#include "game/gamewide/gameplay_slots.h"

// Hands the event to the current slot's callback and returns its answer
// (null when the slot has none, or for an event outside 6-28). The fixed
// handlers of the diversions, activities and missions follow here as those
// are built.
void* gameplay_slot_event(int32_t event, const gameplay_event_args& args);

// The player's character has been created: the damaged-stats notice, then
// the player creation's active entry and pending flag are cleared.
void gameplay_character_created();
