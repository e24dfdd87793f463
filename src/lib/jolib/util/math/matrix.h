// Matrix functions over matrix33 frames (rows rvec, uvec, fvec), matrix43
// and matrix44, plus their four-lane twins over aligned_matrix33. Outputs may
// alias inputs. Degenerate input takes a documented substitute rather than
// reporting an error: the matrix builders fall back to the matrix_set_from_fvec
// frame, a singular matrix33 is left unchanged by inversion.
#pragma once

#include "lib/jolib/util/math/math_types.h"

// ---- matrix33 ----

void matrix_transpose(matrix33* out, const matrix33& m);
/// General inverse by cofactors; a singular m is copied unchanged.
void matrix_inverse(matrix33* out, const matrix33& m);
/// m = adjugate / determinant; a determinant of exactly 0 leaves m unchanged.
void matrix_invert_in_place(matrix33* m);
/// m = m x b.
void matrix_multiply_in_place(matrix33* m, const matrix33& b);
/// Any row or column exactly (0, 0, 0).
bool matrix_is_degenerate(const matrix33& m);
/// None of the nine elements is infinite or NaN.
bool matrix_is_finite(const matrix33& m);
/// vector3_near_equal on the three rows.
bool matrix_near_equal(const matrix33& a, const matrix33& b, float eps);
void matrix_make_rotation_x(matrix33* m, float a);
void matrix_make_rotation_y(matrix33* m, float a);
/// Frame with fvec = unit f and world up. A vertical f gives
/// rvec (1,0,0), fvec (0,s,0), uvec (0,0,-s). A zero f gives non-finite rows.
void matrix_set_from_fvec(matrix33* m, const vector3& f);
/// Frame with fvec = unit f and uvec in the plane of f and up; a zero or
/// parallel up falls back to matrix_set_from_fvec.
void matrix_from_fvec_uvec(matrix33* m, const vector3& f, const vector3& up);
/// Frame with fvec = unit f and rvec in the plane of f and right; a zero or
/// parallel right falls back to matrix_set_from_fvec.
void matrix_from_fvec_rvec(matrix33* m, const vector3& f, const vector3& right);
/// In place: orthonormal rows keeping the direction of fvec (every row ends
/// at unit length, as in matrix_orthonormalize_simd).
void matrix_orthonormalize(matrix33* m);
/// matrix_orthonormalize with a separate output.
void matrix_orthonormal_copy(const matrix33& src, matrix33* out);
void matrix_to_euler_angles(const matrix33& m, float* pitch, float* bank, float* heading);
/// Heading in the x-z plane from +z toward +x; from rvec when looking
/// straight up or down.
float matrix_get_heading(const matrix33& m);
void matrix43_get_heading(const matrix43& m, float* out);
/// -asin(clamp(fvec.y, -1, 1)): positive looking down.
void matrix_get_pitch(const matrix33& m, float* out);
/// Unit axis and angle in [0, pi]; the identity gives (1, 0, 0) and 0.
void matrix_to_axis_angle(const matrix33& m, vector3* axis, float* angle);
void matrix_rotate_about_rvec(matrix33* m, float a);
void matrix_rotate_about_fvec(matrix33* m, float a);
void matrix_rotate_about_uvec(matrix33* m, float a);
/// Every row turned about axis by a*|axis| (axis an angular velocity, a a
/// time step); an axis within 1e-7 of zero on every component does nothing.
void matrix_rotate_about_axis_scaled(matrix33* m, const vector3& axis, float a);

// ---- matrix43 / matrix44 ----

/// The inverse of a rigid frame: rotation transposed, position taken back.
void matrix43_invert_orthonormal(const matrix43& m, matrix43* out);
/// In place general 4x4 inverse (the reciprocal of the determinant from the
/// hardware estimate refined once). A singular matrix gives non-finite
/// elements.
void matrix44_invert(matrix44* m);
/// Default construction of a matrix44: the rows are left uninitialised.
inline void matrix44_construct_noop(matrix44* /*rows*/) {}
/// Rows 0-2 from m with w = 0, row 3 = (pos, 1).
void matrix44_from_orient_pos(matrix44* out, const matrix33& m, const vector3& pos);
/// out = a x b.
void matrix44_multiply(const matrix44& a, matrix44* out, const matrix44& b);
/// The transform of an orientation quaternion at a position (row 3 = (pos, 1)).
void matrix44_from_quat_pos(matrix44* out, const quaternion& q, const vector3& pos);
/// The frame a, then b: rotation a.orient x b.orient, position a.pos turned
/// by b plus b.pos. out may be a or b.
void matrix43_multiply(const matrix43& a, matrix43* out, const matrix43& b);

// ---- four-lane matrix33 (aligned_matrix33, lane 3 cleared) ----

void matrix_from_packed33(aligned_matrix33* out, const matrix33& m);
/// Back to the packed form.
void matrix_to_packed33(matrix33* out, const aligned_matrix33& m);
/// out = a x b.
void matrix_multiply(const aligned_matrix33& a, aligned_matrix33* out, const aligned_matrix33& b);
void matrix33_multiply(const matrix33& a, matrix33* out, const matrix33& b);
/// Four-lane matrix_set_from_fvec; vertical when |f.x| and |f.z| <= 1e-7
/// after normalising.
void matrix_from_forward(aligned_matrix33* out, __m128 f);
/// matrix_set_from_fvec for an f already of unit length (copied unnormalised).
void matrix_from_forward_flat(matrix33* m, const vector3& f);
/// Four-lane matrix_from_fvec_uvec (fallbacks unit(f.z, 0, -f.x), then
/// (1, 0, 0), when up x f vanishes).
void matrix_from_fvec_uvec_simd(aligned_matrix33* out, __m128 f, __m128 up);
void matrix_orthonormalize_simd(aligned_matrix33* m);
/// Every row turned about the world y axis by a.
void matrix_rotate_y(aligned_matrix33* m, float a);
/// The frame of pitch (lane 0), bank (lane 1) and heading (lane 2) from
/// their sines and cosines.
void matrix_from_angles_sincos(aligned_matrix33* out, __m128 sines, __m128 cosines);
/// matrix_get_heading on aligned rows, splatted (vertical within 1e-7).
void matrix_get_heading_simd(const aligned_matrix33& m, __m128* out);
/// -asin(fvec.y) with a rational arcsine, splatted.
void matrix_get_pitch_simd(const aligned_matrix33& m, __m128* out);
