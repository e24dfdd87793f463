// Element access and small builders for the renderer's 4x4 matrices (rows of
// four floats, row vectors multiplied on the left).
#pragma once

#include <xmmintrin.h>

#include "lib/jolib/util/math/math_types.h"

inline __m128 rl_row(float x, float y, float z, float w)
{
    return _mm_set_ps(w, z, y, x);
}

inline float rl_get(const matrix44& m, int row, int column)
{
    alignas(16) float f[4];
    _mm_store_ps(f, m.row[row]);
    return f[column];
}

inline void rl_set(matrix44* m, int row, int column, float value)
{
    alignas(16) float f[4];
    _mm_store_ps(f, m->row[row]);
    f[column] = value;
    m->row[row] = _mm_load_ps(f);
}

inline matrix44 rl_matrix44(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                            float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
{
    return {{rl_row(m00, m01, m02, m03), rl_row(m10, m11, m12, m13), rl_row(m20, m21, m22, m23),
             rl_row(m30, m31, m32, m33)}};
}

/// The 4x4 form of a transform: rows rvec, uvec, fvec (w 0) and the
/// position (w 1).
inline matrix44 rl_matrix44_from(const matrix43& t)
{
    const matrix33& o = t.orient;
    return {{rl_row(o.rvec.x, o.rvec.y, o.rvec.z, 0.0f), rl_row(o.uvec.x, o.uvec.y, o.uvec.z, 0.0f),
             rl_row(o.fvec.x, o.fvec.y, o.fvec.z, 0.0f), rl_row(t.pos.x, t.pos.y, t.pos.z, 1.0f)}};
}

/// (p, 1) x m, all four components.
inline vector4 rl_transform_point(const matrix44& m, const vector3& p)
{
    const __m128 r =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(p.x), m.row[0]), _mm_mul_ps(_mm_set1_ps(p.y), m.row[1])),
                   _mm_add_ps(_mm_mul_ps(_mm_set1_ps(p.z), m.row[2]), m.row[3]));
    vector4 out;
    _mm_store_ps(&out.x, r);
    return out;
}
