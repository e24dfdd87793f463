// Geometry the replication code and the vehicles share: a tolerance test
// between two orientations, the interpolation of a transform, the placement
// of an object that follows a road spline, and the rotation matrix of
// pitch, bank and heading built from their sines and cosines.
#pragma once

#include "lib/jolib/util/math/math_types.h"
#include "lib/jolib/util/math/spline.h"

// |dot| of the two orientations' quaternions, in double, is at least
// |cos(angle / 2)|.
bool matrix_within_angle(const matrix33& a, const matrix33& b, float angle);
// The tolerance is greater than |a - b| (equal is not within).
bool float_within(float a, float b, float tolerance);
// Rotation by spherical interpolation (shorter arc), position by lerp.
void transform_interpolate(matrix43* out, const matrix43& a, const matrix43& b, float fraction);

struct road_follow_result {
    vector3 point;
    matrix33 orientation;
    vector3 velocity;
    vector3 side;  // the up row scaled by curvature x speed, to the inside of the bend
};
// Places an object at fraction `a` (0-1) of the spline moving at `speed`,
// its orientation turned about the vertical from `current` to the spline's
// heading.
void road_spline_follow(const bezier_spline& spline, float a, float speed, const matrix33& current,
                        road_follow_result* out);

// Rows rvec, uvec, fvec of four floats each (lane 3 written 0) from the
// sines and cosines of pitch, bank and heading in lanes 0, 1 and 2 (lane 3
// ignored, NaN included). No alignment is required of either side; the
// values are used as given, nothing is normalised.
void matrix_from_angles_sincos(float out[12], const float sines[4], const float cosines[4]);
