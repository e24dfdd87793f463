// Road splines as the rest of the game measures them. For now a road
// spline is the core library's Bezier spline itself; the road network that
// owns them comes with navigation.
#pragma once

#include "lib/jolib/util/math/spline.h"

// Curvature of the spline's horizontal projection at t: |T x D| / |T|^3
// with the vertical parts of the first (T) and second (D) derivatives set
// to 0; -1 for a null spline and 0 where the projected tangent vanishes.
float road_spline_curvature(const bezier_spline* spline, float t);
