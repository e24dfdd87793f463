// Unit quaternions: blended, networked and compactly stored orientations,
// converted to and from matrix33 frames.
#pragma once

#include "lib/jolib/util/math/math_types.h"

void quaternion_set(quaternion* q, float x, float y, float z, float w);
void quaternion_set_identity(quaternion* q);
/// (-x, -y, -z, w): the inverse of a unit quaternion.
void quaternion_conjugate(const quaternion& q, quaternion* out);
/// q scaled to unit length; a zero quaternion gives non-finite components.
void quaternion_normalize(quaternion* q);
/// The Hamilton product b*a: the result turns a vector by a, then by b.
void quaternion_multiply(quaternion* out, const quaternion& a, const quaternion& b);
void quaternion_to_matrix(const quaternion& q, matrix33* m);
void quaternion_to_matrix43(const quaternion& q, matrix43* m);
/// The frame of the conjugate (the transpose of the frame of q).
void quaternion_inverse_to_matrix(const quaternion& q, matrix33* m);
/// The unit quaternion of a rotation frame (either sign may come back),
/// stored in q; returns q.
quaternion* quaternion_from_matrix(quaternion* q, const matrix33& m);
/// Spherical interpolation along the shorter arc; not renormalised.
void quaternion_slerp(quaternion* out, const quaternion& q0, const quaternion& q1, float t);
/// (axis sin(angle/2), cos(angle/2)) for a unit axis.
void quaternion_from_axis_angle(quaternion* out, const vector3& axis, float angle);
void quaternion_to_matrix_simd(aligned_matrix33* m, const quaternion& q);
/// Four-lane quaternion_from_matrix; the result is normalised.
void matrix_to_quaternion(const aligned_matrix33& m, quaternion* out);
/// Four-lane slerp with polynomial arccosine and sine; nlerp when the two
/// are within |q0.q1| > 0.999.
void quaternion_interpolate(quaternion* out, const quaternion& q0, const quaternion& q1, float t);
