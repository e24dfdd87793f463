#include "game/multi/multi_core/multi_geometry.h"

#include <xmmintrin.h>

#include <cmath>

#include "game/navigation/road_spline.h"
#include "lib/jolib/util/math/quaternion.h"

bool matrix_within_angle(const matrix33& a, const matrix33& b, float angle)
{
    quaternion qa{};
    quaternion qb{};
    quaternion_from_matrix(&qa, a);
    quaternion_from_matrix(&qb, b);
    const double dot = double(qa.x) * qb.x + double(qa.y) * qb.y + double(qa.z) * qb.z + double(qa.w) * qb.w;
    return std::fabs(dot) >= std::fabs(std::cos(double(angle) / 2.0));
}

bool float_within(float a, float b, float tolerance)
{
    return tolerance > std::fabs(a - b);
}

void transform_interpolate(matrix43* out, const matrix43& a, const matrix43& b, float fraction)
{
    quaternion qa{};
    quaternion qb{};
    quaternion q{};
    quaternion_from_matrix(&qa, a.orient);
    quaternion_from_matrix(&qb, b.orient);
    quaternion_slerp(&q, qa, qb, fraction);
    quaternion_to_matrix(q, &out->orient);
    out->pos.x = a.pos.x + fraction * (b.pos.x - a.pos.x);
    out->pos.y = a.pos.y + fraction * (b.pos.y - a.pos.y);
    out->pos.z = a.pos.z + fraction * (b.pos.z - a.pos.z);
}

namespace {

vector3 turned(const vector3& v, float c, float s)
{
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}

vector3 scaled(const vector3& v, float k)
{
    return {v.x * k, v.y * k, v.z * k};
}

}  // namespace

void road_spline_follow(const bezier_spline& spline, float a, float speed, const matrix33& current,
                        road_follow_result* out)
{
    const float t = static_cast<float>(spline.count - 1) * a;
    vector3 tangent{};
    vector3 second{};
    spline_get_point(spline, &out->point, t);
    spline_get_tangent(spline, &tangent, t);
    spline_get_second_derivative(spline, &second, t);
    const float heading = std::atan2(tangent.x, tangent.z) - std::atan2(current.fvec.x, current.fvec.z);
    const float c = std::cos(heading);
    const float s = std::sin(heading);
    out->orientation.rvec = turned(current.rvec, c, s);
    out->orientation.uvec = turned(current.uvec, c, s);
    out->orientation.fvec = turned(current.fvec, c, s);
    out->velocity = scaled(out->orientation.fvec, speed);
    const float curvature = road_spline_curvature(&spline, t);
    const float toward = second.x * tangent.z - second.z * tangent.x < 0.0f ? -1.0f : 1.0f;
    out->side = scaled(out->orientation.uvec, curvature * speed * toward);
}

void matrix_from_angles_sincos(float out[12], const float sines[4], const float cosines[4])
{
    // Lanes: 0 pitch, 1 bank, 2 heading.
    const __m128 s = _mm_loadu_ps(sines);
    const __m128 c = _mm_loadu_ps(cosines);
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    const __m128 xz = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, -1));
    const __m128 sign_x = _mm_castsi128_ps(_mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000u)));
    const __m128 sign_z = _mm_castsi128_ps(_mm_set_epi32(0, static_cast<int>(0x80000000u), 0, 0));
    const __m128 sp = _mm_shuffle_ps(s, s, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 cp = _mm_shuffle_ps(c, c, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 cb_sb = _mm_shuffle_ps(c, s, _MM_SHUFFLE(1, 1, 1, 1));                    // cb cb sb sb
    const __m128 ch_cp_sh = _mm_shuffle_ps(c, s, _MM_SHUFFLE(2, 2, 0, 2));                 // ch cp sh sh
    const __m128 sh_0_ch = _mm_and_ps(_mm_shuffle_ps(s, c, _MM_SHUFFLE(2, 2, 2, 2)), xz);  // sh 0 ch 0
    const __m128 sh_sp_ch = _mm_shuffle_ps(s, c, _MM_SHUFFLE(2, 2, 0, 2));                 // sh sp ch ch
    const __m128 sb = _mm_shuffle_ps(cb_sb, cb_sb, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 cb = _mm_shuffle_ps(cb_sb, cb_sb, _MM_SHUFFLE(0, 0, 0, 0));
    // rvec = (cb, sb, -cb) * (ch, cp, sh) + sp sb * (sh, 0, ch)
    const __m128 r_left = _mm_xor_ps(_mm_shuffle_ps(cb_sb, cb_sb, _MM_SHUFFLE(0, 0, 2, 0)), sign_z);
    const __m128 rvec = _mm_add_ps(_mm_mul_ps(r_left, ch_cp_sh), _mm_mul_ps(_mm_mul_ps(sp, sb), sh_0_ch));
    // uvec = (-sb, cb, sb) * (ch, cp, sh) + sp cb * (sh, 0, ch)
    const __m128 u_left = _mm_xor_ps(_mm_shuffle_ps(cb_sb, cb_sb, _MM_SHUFFLE(0, 2, 0, 2)), sign_x);
    const __m128 uvec = _mm_add_ps(_mm_mul_ps(u_left, ch_cp_sh), _mm_mul_ps(_mm_mul_ps(sp, cb), sh_0_ch));
    // fvec = (cp, -1, cp) * (sh, sp, ch)
    const __m128 f_left = _mm_or_ps(_mm_and_ps(cp, xz), _mm_set_ps(0.0f, 0.0f, -1.0f, 0.0f));
    const __m128 fvec = _mm_mul_ps(f_left, sh_sp_ch);
    _mm_storeu_ps(out, _mm_and_ps(rvec, xyz));
    _mm_storeu_ps(out + 4, _mm_and_ps(uvec, xyz));
    _mm_storeu_ps(out + 8, _mm_and_ps(fvec, xyz));
}
