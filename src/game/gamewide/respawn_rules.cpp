#include "game/gamewide/respawn_rules.h"

#include <cmath>

#include "game/gamewide/tunables.h"

respawn_kind respawn_kind_of(bool arrested, bool dead)
{
    return arrested || !dead ? RESPAWN_ARREST : RESPAWN_DEATH;
}

int64_t respawn_charge_cents(int64_t cash_cents, float cost_dollars)
{
    if (cash_cents <= 0 || !std::isfinite(cost_dollars) || cost_dollars < 0.0f) {
        return 0;
    }
    // Compared in double before the conversion, so that a cost beyond what
    // 64-bit cents hold never reaches the float-to-integer conversion.
    const double cost_cents = static_cast<double>(cost_dollars) * 100.0;
    if (cost_cents > static_cast<double>(cash_cents)) {
        return cash_cents;
    }
    return static_cast<int64_t>(cost_cents);
}

respawn_charge respawn_charge_for(respawn_kind kind, int64_t cash_cents, bool free_respawn)
{
    const bool arrest = kind == RESPAWN_ARREST;
    respawn_charge charge{};
    charge.stat = arrest ? RESPAWN_STAT_ARREST : RESPAWN_STAT_DEATH;
    charge.message = arrest ? RESPAWN_MESSAGE_ARREST : RESPAWN_MESSAGE_DEATH;
    charge.cents = free_respawn ? 0 : respawn_charge_cents(cash_cents, arrest ? Busted_cost : Death_cost);
    return charge;
}

respawn_place_source respawn_place_choose(const respawn_place_offers& offers, respawn_place* out)
{
    if (offers.own != nullptr) {
        *out = *offers.own;
        return RESPAWN_PLACE_OWN;
    }
    if (offers.nearest != nullptr) {
        *out = *offers.nearest;
        return RESPAWN_PLACE_NEAREST;
    }
    if (offers.level_start != nullptr) {
        *out = *offers.level_start;
        return RESPAWN_PLACE_LEVEL_START;
    }
    *out = offers.current;
    return RESPAWN_PLACE_CURRENT;
}
