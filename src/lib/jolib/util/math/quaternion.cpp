#include "lib/jolib/util/math/quaternion.h"

#include <algorithm>
#include <cmath>

#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/simd_internal.h"
#include "lib/jolib/util/math/vector.h"

namespace {

__m128 load(const quaternion& q)
{
    return _mm_loadu_ps(&q.x);
}
void store(quaternion* q, __m128 v)
{
    _mm_storeu_ps(&q->x, v);
}

}  // namespace

void quaternion_set(quaternion* q, float x, float y, float z, float w)
{
    *q = {x, y, z, w};
}

void quaternion_set_identity(quaternion* q)
{
    *q = {0.0f, 0.0f, 0.0f, 1.0f};
}

void quaternion_conjugate(const quaternion& q, quaternion* out)
{
    *out = {-q.x, -q.y, -q.z, q.w};
}

void quaternion_normalize(quaternion* q)
{
    const float s = std::sqrt(1.0f / (q->x * q->x + q->y * q->y + q->z * q->z + q->w * q->w));
    *q = {q->x * s, q->y * s, q->z * s, q->w * s};
}

void quaternion_multiply(quaternion* out, const quaternion& a, const quaternion& b)
{
    // b*a: turning by a first, then by b.
    const quaternion r{
        b.w * a.x + a.w * b.x + (b.y * a.z - b.z * a.y),
        b.w * a.y + a.w * b.y + (b.z * a.x - b.x * a.z),
        b.w * a.z + a.w * b.z + (b.x * a.y - b.y * a.x),
        b.w * a.w - (b.x * a.x + b.y * a.y + b.z * a.z),
    };
    *out = r;
}

void quaternion_to_matrix(const quaternion& q, matrix33* m)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m->rvec = {1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y + 2.0f * z * w, 2.0f * x * z - 2.0f * y * w};
    m->uvec = {2.0f * x * y - 2.0f * z * w, 1.0f - 2.0f * x * x - 2.0f * z * z, 2.0f * y * z + 2.0f * x * w};
    m->fvec = {2.0f * x * z + 2.0f * y * w, 2.0f * y * z - 2.0f * x * w, 1.0f - 2.0f * x * x - 2.0f * y * y};
}

void quaternion_to_matrix43(const quaternion& q, matrix43* m)
{
    quaternion_to_matrix(q, &m->orient);
    m->pos = vector3_zero;
}

void quaternion_inverse_to_matrix(const quaternion& q, matrix33* m)
{
    quaternion c;
    quaternion_conjugate(q, &c);
    quaternion_to_matrix(c, m);
}

quaternion* quaternion_from_matrix(quaternion* q, const matrix33& m)
{
    const float m00 = m.rvec.x, m01 = m.rvec.y, m02 = m.rvec.z;
    const float m10 = m.uvec.x, m11 = m.uvec.y, m12 = m.uvec.z;
    const float m20 = m.fvec.x, m21 = m.fvec.y, m22 = m.fvec.z;
    quaternion r;
    if (1.0f + m00 + m11 + m22 >= 0.25f) {
        const float s = std::sqrt(1.0f + m00 + m11 + m22);
        const float f = 0.5f / s;
        r = {(m12 - m21) * f, (m20 - m02) * f, (m01 - m10) * f, s * 0.5f};
    } else {
        // Small trace: build from the largest diagonal element so the square
        // root stays well away from zero. These give -q, the same rotation.
        const int i = m11 > m00 ? (m22 > m11 ? 2 : 1) : (m22 > m00 ? 2 : 0);
        if (i == 0) {
            const float s = std::sqrt(m00 - m11 - m22 + 1.0f);
            const float f = -0.5f / s;
            r = {-s * 0.5f, (m10 + m01) * f, (m20 + m02) * f, (m12 - m21) * f};
        } else if (i == 1) {
            const float s = std::sqrt(m11 - m00 - m22 + 1.0f);
            const float f = -0.5f / s;
            r = {(m10 + m01) * f, -s * 0.5f, (m21 + m12) * f, (m20 - m02) * f};
        } else {
            const float s = std::sqrt(m22 - m00 - m11 + 1.0f);
            const float f = -0.5f / s;
            r = {(m20 + m02) * f, (m21 + m12) * f, -s * 0.5f, (m01 - m10) * f};
        }
    }
    quaternion_normalize(&r);
    *q = r;
    return q;
}

void quaternion_slerp(quaternion* out, const quaternion& q0, const quaternion& q1, float t)
{
    quaternion b = q1;
    float c = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    if (c < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        c = -c;
    }
    float wa = 1.0f - t;
    float wb = t;
    if (1.0f - c > 1e-7f) {
        const float theta = std::acos(std::clamp(c, -1.0f, 1.0f));
        const float inv_sin = 1.0f / std::sin(theta);
        wa = std::sin((1.0f - t) * theta) * inv_sin;
        wb = std::sin(t * theta) * inv_sin;
    }
    *out = {wa * q0.x + wb * b.x, wa * q0.y + wb * b.y, wa * q0.z + wb * b.z, wa * q0.w + wb * b.w};
}

void quaternion_from_axis_angle(quaternion* out, const vector3& axis, float angle)
{
    __m128 s4;
    __m128 c4;
    vector_sin_cos4(_mm_set1_ps(angle * 0.5f), &s4, &c4);
    const float s = simd::lane0(s4);
    *out = {axis.x * s, axis.y * s, axis.z * s, simd::lane0(c4)};
}

void quaternion_to_matrix_simd(aligned_matrix33* m, const quaternion& q)
{
    matrix33 packed;
    quaternion_to_matrix(q, &packed);
    matrix_from_packed33(m, packed);
}

void matrix_to_quaternion(const aligned_matrix33& m, quaternion* out)
{
    using namespace simd;
    const vector3 r = vector3_store4(m.rvec);
    const vector3 u = vector3_store4(m.uvec);
    const vector3 f = vector3_store4(m.fvec);
    const float trace = r.x + u.y + f.z;
    // The four candidate square roots in one go: w, x, y, z.
    const __m128 radicands =
        _mm_set_ps(f.z - r.x - u.y + 1.0f, u.y - r.x - f.z + 1.0f, r.x - u.y - f.z + 1.0f, 1.0f + trace);
    const __m128 inv_s = rsqrt_refined(_mm_max_ps(radicands, splat(1e-30f)));
    alignas(16) float inv[4];
    _mm_store_ps(inv, inv_s);
    alignas(16) float rad[4];
    _mm_store_ps(rad, radicands);
    __m128 q;
    if (1.0f + trace >= 0.25f) {
        const float s = rad[0] * inv[0];
        const float k = 0.5f * inv[0];
        q = _mm_set_ps(s * 0.5f, (r.y - u.x) * k, (f.x - r.z) * k, (u.z - f.y) * k);
    } else {
        const int i = u.y > r.x ? (f.z > u.y ? 2 : 1) : (f.z > r.x ? 2 : 0);
        const float s = rad[i + 1] * inv[i + 1];
        const float k = -0.5f * inv[i + 1];
        if (i == 0) {
            q = _mm_set_ps((u.z - f.y) * k, (f.x + r.z) * k, (u.x + r.y) * k, -s * 0.5f);
        } else if (i == 1) {
            q = _mm_set_ps((f.x - r.z) * k, (f.y + u.z) * k, -s * 0.5f, (u.x + r.y) * k);
        } else {
            q = _mm_set_ps((r.y - u.x) * k, -s * 0.5f, (f.y + u.z) * k, (f.x + r.z) * k);
        }
    }
    store(out, _mm_mul_ps(q, rsqrt_refined(dot4(q, q))));
}

void quaternion_interpolate(quaternion* out, const quaternion& q0, const quaternion& q1, float t)
{
    using namespace simd;
    const __m128 a = load(q0);
    __m128 b = load(q1);
    __m128 c = dot4(a, b);
    const __m128 flip = _mm_cmple_ps(c, _mm_setzero_ps());
    b = select(b, _mm_sub_ps(_mm_setzero_ps(), b), flip);
    c = abs(c);
    if (lane0(c) > 0.999f) {
        // Nearly equal: the normalised straight blend is as good and avoids
        // dividing by a vanishing sin(theta).
        const __m128 q = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), splat(t)));
        store(out, _mm_mul_ps(q, rsqrt_refined(dot4(q, q))));
        return;
    }
    const float theta = lane0(acos_poly(c));
    __m128 sines;
    __m128 cosines;
    vector_sin_cos4(_mm_set_ps(0.0f, t * theta, (1.0f - t) * theta, theta), &sines, &cosines);
    const __m128 inv_sin = rcp_refined(_mm_shuffle_ps(sines, sines, _MM_SHUFFLE(0, 0, 0, 0)));
    const __m128 wa = _mm_mul_ps(_mm_shuffle_ps(sines, sines, _MM_SHUFFLE(1, 1, 1, 1)), inv_sin);
    const __m128 wb = _mm_mul_ps(_mm_shuffle_ps(sines, sines, _MM_SHUFFLE(2, 2, 2, 2)), inv_sin);
    store(out, _mm_add_ps(_mm_mul_ps(a, wa), _mm_mul_ps(b, wb)));
}
