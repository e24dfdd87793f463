// The item system as the object system calls it. For now items are not
// built: no item state to clear or set up, and money drops make nothing.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

// Clears the item state when the level's objects go.
void items_clear_all();
// Sets the item system up for the next level.
void items_setup();
// Releases the high-resolution item containers marked for release, once a
// frame (for now none is requested: nothing).
void items_high_res_update();
// Throws a money pickup worth the amount from the point.
void item_drop_money(const vector3& position, const matrix33& orientation, int32_t amount);
