// Curves that gameplay follows or samples: piecewise cubic Bezier splines
// with explicit handles (roads, lanes, paths), cardinal splines through key
// points (camera paths) and the handle length of a circular arc. The point
// and handle arrays belong to the caller; the records only point at them.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

/// Segment i (0 <= i < count - 1) is the cubic P[i], H_out[i], H_in[i + 1],
/// P[i + 1]; H_in[0] and H_out[count - 1] take no part. A parameter's
/// truncated integer part is the segment and its fraction the position in
/// it, so the spline runs over [0, count - 1].
struct bezier_spline {
    vector3* points;
    vector3* in_handles;
    vector3* out_handles;
    int32_t count;
};

/// Passes through Q[1] .. Q[count - 2] over parameters [1, count - 2]; Q[0]
/// and Q[count - 1] only shape the ends. Tension 0 is Catmull-Rom, 1 (the
/// default) gives zero tangents at the points.
struct cardinal_spline {
    vector3* points;
    int32_t count;
    float tension;
};

void bezier_spline_init(bezier_spline* spline, int32_t count, vector3* points, vector3* in_handles,
                        vector3* out_handles);
void cardinal_spline_init(cardinal_spline* spline);
void cardinal_spline_set_points(cardinal_spline* spline, int32_t count, vector3* points);
void cardinal_spline_set_tension(cardinal_spline* spline, float tension);

/// The point at x; clamped to the end points outside [0, count - 1]. Fewer
/// than two points give the zero vector.
void spline_get_point(const bezier_spline& spline, vector3* out, float x);
/// The first derivative with respect to the segment fraction.
void spline_get_tangent(const bezier_spline& spline, vector3* out, float x);
void spline_get_second_derivative(const bezier_spline& spline, vector3* out, float x);
/// The parameter whose point is nearest p (0 with fewer than two points).
float spline_closest_param(const bezier_spline& spline, const vector3& p);
/// As spline_closest_param measured in the x-z plane.
float spline_closest_param_xz(const bezier_spline& spline, const vector3& p);
/// Length from x0 to x1 summed over `steps` chords; steps <= 0 gives 0.
float spline_length(const bezier_spline& spline, int steps, float x0, float x1);

/// The cardinal spline's point at x (zero vector with three or fewer points).
void cardinal_spline_get_point(const cardinal_spline& spline, vector3* out, float x);

/// Splits a single-segment spline (count 2, all arrays present) at t into
/// the two-point records left and right (either may be null); any other
/// curve does nothing.
void bezier_split(const bezier_spline& curve, float t, bezier_spline* left, bezier_spline* right);

/// Handle length, as a fraction of the radius, of the cubic Bezier that
/// approximates a circular arc of the given angle: (4/3) tan(angle/4).
float bezier_arc_handle_factor(float angle);
