// The rules of the local player's respawn after a death or an arrest: what
// it costs and where the player comes back. Pure functions; the respawn
// itself applies them to the player.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

enum respawn_kind : int32_t {
    RESPAWN_DEATH = 0,
    RESPAWN_ARREST = 1,
};

// Arrest when the player is arrested, and also when it is not flagged dead
// (a respawn that is neither counts as an arrest); otherwise death.
respawn_kind respawn_kind_of(bool arrested, bool dead);

// What a respawn takes from the player: the charge in cents, the stat it
// grows (money lost to deaths 4, to arrests 5) by the charge in whole
// dollars, and the message shown.
struct respawn_charge {
    int64_t cents;
    int32_t stat;
    int32_t message;
};

constexpr int32_t RESPAWN_STAT_DEATH = 4;
constexpr int32_t RESPAWN_STAT_ARREST = 5;
constexpr int32_t RESPAWN_MESSAGE_DEATH = 14;
constexpr int32_t RESPAWN_MESSAGE_ARREST = 13;

// The charge for a cost in dollars: the cost in cents when the cash holds
// it, else all the cash. A cost that is not finite or is negative, and cash
// of 0 or less, charge nothing; a cost too large for 64-bit cents takes all
// the cash.
int64_t respawn_charge_cents(int64_t cash_cents, float cost_dollars);
// The charge of a respawn of the kind with the tunable cost of that kind
// ("Death_cost", "Busted_cost"); nothing when `free_respawn` (the player's
// no-charge flag) is set.
respawn_charge respawn_charge_for(respawn_kind kind, int64_t cash_cents, bool free_respawn);

struct respawn_place {
    vector3 position;
    matrix33 orientation;
};

enum respawn_place_source : int32_t {
    RESPAWN_PLACE_OWN = 0,          // the player's own respawn callback
    RESPAWN_PLACE_NEAREST = 1,      // the level's nearest respawn point
    RESPAWN_PLACE_LEVEL_START = 2,  // the level registry's start point
    RESPAWN_PLACE_CURRENT = 3,      // where the player stands
};

// The places on offer; null for a source that has none.
struct respawn_place_offers {
    const respawn_place* own;
    const respawn_place* nearest;
    const respawn_place* level_start;
    respawn_place current;
};

// The first source that offers a place, in the order of the enum; the place
// goes to `out`.
respawn_place_source respawn_place_choose(const respawn_place_offers& offers, respawn_place* out);
