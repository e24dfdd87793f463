// Bone overrides: the record of 15 override slots a rig instance takes on
// first use, from a pool of 400 such records. For now only the record; the
// overrides themselves come with the bone-matrix build.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

constexpr int32_t ANIM_OVERRIDE_SLOTS = 15;

/// One override slot.
struct anim_override_slot {
    matrix33 rows_a;  // first orientation (modes 4 and 6)
    matrix33 rows_b;  // second orientation; its third row is an offset in mode 7
    float weight;     // modes 4 and 6; 0.995 or more counts as full
};

/// The slots of one rig instance.
struct anim_override_record {
    anim_override_slot slots[ANIM_OVERRIDE_SLOTS];
};
