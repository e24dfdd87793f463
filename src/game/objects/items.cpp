#include "game/objects/items.h"

#include "lib/jolib/util/debug/debug_output.h"

// Nothing to do yet: each call only reports on the "stand_in" debug channel
// that it ran, so that the order of the level sequences can be followed.

void items_clear_all()
{
    debug_info(false, "stand_in", "items_clear_all");
}

void items_setup()
{
    debug_info(false, "stand_in", "items_setup");
}

void items_high_res_update() {}

void item_drop_money(const vector3&, const matrix33&, int32_t) {}
