// Twelve packed floats (three rotation rows and a translation, as a matrix43
// and a rig tag record hold them) as the four rows of a matrix44 with the
// last column (0, 0, 0, 1). Four unaligned loads: the source may sit at any
// address, a rig block included.
#pragma once

#include <xmmintrin.h>

#include "lib/jolib/util/math/math_types.h"

inline void anim_rows_from_packed(const void* twelve_floats, matrix44* out)
{
    const auto* const f = static_cast<const float*>(twelve_floats);
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    out->row[0] = _mm_and_ps(_mm_loadu_ps(f), xyz);
    out->row[1] = _mm_and_ps(_mm_loadu_ps(f + 3), xyz);
    out->row[2] = _mm_and_ps(_mm_loadu_ps(f + 6), xyz);
    const __m128 last = _mm_loadu_ps(f + 8);  // f8 f9 f10 f11
    out->row[3] = _mm_or_ps(_mm_and_ps(_mm_shuffle_ps(last, last, _MM_SHUFFLE(0, 3, 2, 1)), xyz),
                            _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
}
