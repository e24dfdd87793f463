// Four-lane building blocks shared by the math sources (not a public API:
// callers use the functions of vector.h, matrix.h and quaternion.h).
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

namespace simd {

inline __m128 splat(float f)
{
    return _mm_set1_ps(f);
}
/// Lanes 0-2 of v, lane 3 cleared.
inline __m128 xyz(__m128 v)
{
    return _mm_and_ps(v, _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1)));
}
inline float lane0(__m128 v)
{
    return _mm_cvtss_f32(v);
}
inline __m128 abs(__m128 v)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}
/// Picks b where mask is set, a elsewhere.
inline __m128 select(__m128 a, __m128 b, __m128 mask)
{
    return _mm_or_ps(_mm_andnot_ps(mask, a), _mm_and_ps(mask, b));
}
/// The three-component dot product, splatted.
inline __m128 dot3(__m128 a, __m128 b)
{
    const __m128 p = _mm_mul_ps(a, b);
    const __m128 x = _mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 y = _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z = _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2));
    return _mm_add_ps(_mm_add_ps(x, y), z);
}
/// The four-component dot product, splatted.
inline __m128 dot4(__m128 a, __m128 b)
{
    __m128 p = _mm_mul_ps(a, b);
    p = _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_add_ps(p, _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 0, 3, 2)));
}
/// a x b in lanes 0-2; lane 3 is a.w*b.w - a.w*b.w = 0.
inline __m128 cross3(__m128 a, __m128 b)
{
    const __m128 a_yzx = _mm_shuffle_ps(a, a, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 b_yzx = _mm_shuffle_ps(b, b, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 c = _mm_sub_ps(_mm_mul_ps(a, b_yzx), _mm_mul_ps(a_yzx, b));
    return _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 2, 1));
}
/// The hardware reciprocal square root estimate refined by one Newton step.
inline __m128 rsqrt_refined(__m128 x)
{
    const __m128 y = _mm_rsqrt_ps(x);
    const __m128 yy_x = _mm_mul_ps(_mm_mul_ps(y, y), x);
    return _mm_mul_ps(_mm_mul_ps(splat(0.5f), y), _mm_sub_ps(splat(3.0f), yy_x));
}
/// The hardware reciprocal estimate refined once: r' = 2r - x r^2.
inline __m128 rcp_refined(__m128 x)
{
    const __m128 r = _mm_rcp_ps(x);
    return _mm_sub_ps(_mm_add_ps(r, r), _mm_mul_ps(x, _mm_mul_ps(r, r)));
}
/// Polynomial arccosine (eight coefficients, error about 2.7e-8 in exact
/// arithmetic) of each lane, taken as clamped to [-1, 1].
inline __m128 acos_poly(__m128 c)
{
    const __m128 m = _mm_min_ps(abs(c), splat(1.0f));
    const __m128 m2 = _mm_mul_ps(m, m);
    const __m128 m4 = _mm_mul_ps(m2, m2);
    __m128 hi = _mm_add_ps(_mm_mul_ps(splat(-0.0012624911f), m), splat(0.00667009f));
    hi = _mm_add_ps(_mm_mul_ps(hi, m), splat(-0.017088126f));
    hi = _mm_add_ps(_mm_mul_ps(hi, m), splat(0.03089188f));
    __m128 lo = _mm_add_ps(_mm_mul_ps(splat(-0.050174303f), m), splat(0.08897899f));
    lo = _mm_add_ps(_mm_mul_ps(lo, m), splat(-0.2145988f));
    lo = _mm_add_ps(_mm_mul_ps(lo, m), splat(1.5707963f));
    const __m128 poly = _mm_add_ps(_mm_mul_ps(hi, m4), lo);
    const __m128 r = _mm_mul_ps(_mm_sqrt_ps(_mm_sub_ps(splat(1.0f), m)), poly);
    const __m128 negative = _mm_cmplt_ps(c, _mm_setzero_ps());
    return select(r, _mm_sub_ps(splat(3.1415927f), r), negative);
}

}  // namespace simd
