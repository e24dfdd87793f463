// Two-joint reach: a limb of two segments (root joint, middle joint, end)
// reaching for a target point with its segment lengths kept.
#pragma once

#include "lib/jolib/util/math/math_types.h"

/// Places the limb's middle joint and end for the target; all points in
/// lanes 0-2. The middle joint goes on the circle of positions that satisfy
/// both lengths, on the side of the limb's current bend turned about the
/// root-to-target line by swivel (radians). Out of reach, the limb points
/// straight at the target; too close, the middle joint lies on the
/// root-to-target line at the upper length. Degenerate input (a straight
/// limb, a limb bent about the root-to-target line, a target on the root)
/// takes a defined bend direction, so the result is always finite.
void two_joint_solve(__m128 root, __m128 middle, __m128 end, __m128 target, float swivel, __m128* middle_out,
                     __m128* end_out);
