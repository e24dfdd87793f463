// Linear casts: a sphere (or the caller's shape) swept from start to end
// through the world, with what it already overlaps at the start if asked.
// Hits go into the same lists as rays' and are added to what a list holds.
//
// The casts fill the thread's query context for the game filter while they
// run. Main thread only.
#pragma once

#include "game/physics/havok_raycast.h"

// The most points one all-points collector keeps; later ones are dropped.
constexpr int HAVOK_LINEAR_CAST_MAX_POINTS = 256;

// Sweeps the query's cast shape (placed by its rows), or a sphere of its
// radius, from start to end clamped into the world's extents shrunk by the
// shape's half diagonal (or the radius). `no_start` false also collects what
// the shape overlaps at the start: in mode 0 those overlaps, when there are
// any, are the hits instead of the closest cast hit; in mode 1 they come
// before the cast hits. A radius of 0 or less sweeps a point (a ray over the
// same ends); one that is not finite, a shape that cannot be swept and
// modes other than 0 and 1 add nothing. The list is not emptied first.
// True when the list holds entries afterwards.
bool havokLinearcast(havok_query_input* query, havok_query_result_list* hits, bool sort, bool no_start);
// The same with filter info 90 written into the query, sorted, start
// overlaps collected.
bool havok_linearcast_layer90(havok_query_input* query, havok_query_result_list* hits);
