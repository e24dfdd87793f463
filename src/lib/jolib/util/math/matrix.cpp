#include "lib/jolib/util/math/matrix.h"

#include <algorithm>
#include <cmath>

#include "lib/jolib/util/math/quaternion.h"
#include "lib/jolib/util/math/scalar.h"
#include "lib/jolib/util/math/simd_internal.h"
#include "lib/jolib/util/math/vector.h"

namespace {

float element(const matrix33& m, int row, int col)
{
    const vector3& r = row == 0 ? m.rvec : (row == 1 ? m.uvec : m.fvec);
    return col == 0 ? r.x : (col == 1 ? r.y : r.z);
}

// v x m for a row vector v.
vector3 row_times(const vector3& v, const matrix33& m)
{
    return m.rvec * v.x + m.uvec * v.y + m.fvec * v.z;
}

}  // namespace

void matrix_transpose(matrix33* out, const matrix33& m)
{
    const matrix33 t{{m.rvec.x, m.uvec.x, m.fvec.x}, {m.rvec.y, m.uvec.y, m.fvec.y}, {m.rvec.z, m.uvec.z, m.fvec.z}};
    *out = t;
}

void matrix_inverse(matrix33* out, const matrix33& m)
{
    *out = m;
    matrix_invert_in_place(out);
}

void matrix_invert_in_place(matrix33* m)
{
    const float m00 = m->rvec.x, m01 = m->rvec.y, m02 = m->rvec.z;
    const float m10 = m->uvec.x, m11 = m->uvec.y, m12 = m->uvec.z;
    const float m20 = m->fvec.x, m21 = m->fvec.y, m22 = m->fvec.z;
    const float det =
        m00 * m11 * m22 + m01 * m12 * m20 + m02 * m10 * m21 - m02 * m11 * m20 - m00 * m12 * m21 - m10 * m01 * m22;
    if (det == 0.0f) {
        return;
    }
    const float inv = 1.0f / det;
    m->rvec = {(m11 * m22 - m12 * m21) * inv, (m02 * m21 - m01 * m22) * inv, (m01 * m12 - m02 * m11) * inv};
    m->uvec = {(m12 * m20 - m10 * m22) * inv, (m00 * m22 - m02 * m20) * inv, (m02 * m10 - m00 * m12) * inv};
    m->fvec = {(m10 * m21 - m11 * m20) * inv, (m01 * m20 - m00 * m21) * inv, (m00 * m11 - m01 * m10) * inv};
}

void matrix_multiply_in_place(matrix33* m, const matrix33& b)
{
    matrix33_multiply(*m, m, b);
}

bool matrix_is_degenerate(const matrix33& m)
{
    for (int i = 0; i < 3; ++i) {
        bool row_zero = true;
        bool col_zero = true;
        for (int j = 0; j < 3; ++j) {
            row_zero = row_zero && element(m, i, j) == 0.0f;
            col_zero = col_zero && element(m, j, i) == 0.0f;
        }
        if (row_zero || col_zero) {
            return true;
        }
    }
    return false;
}

bool matrix_is_finite(const matrix33& m)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (!std::isfinite(element(m, i, j))) {
                return false;
            }
        }
    }
    return true;
}

bool matrix_near_equal(const matrix33& a, const matrix33& b, float eps)
{
    return vector3_near_equal(a.rvec, b.rvec, eps) && vector3_near_equal(a.uvec, b.uvec, eps) &&
           vector3_near_equal(a.fvec, b.fvec, eps);
}

void matrix_make_rotation_x(matrix33* m, float a)
{
    const float s = std::sin(a);
    const float c = std::cos(a);
    *m = {{1.0f, 0.0f, 0.0f}, {0.0f, c, s}, {0.0f, -s, c}};
}

void matrix_make_rotation_y(matrix33* m, float a)
{
    const float s = std::sin(a);
    const float c = std::cos(a);
    *m = {{c, 0.0f, -s}, {0.0f, 1.0f, 0.0f}, {s, 0.0f, c}};
}

void matrix_set_from_fvec(matrix33* m, const vector3& f)
{
    const vector3 fn = f * (1.0f / std::sqrt(vector3_dot(f, f)));
    if (std::fabs(fn.x) < 1e-4f && std::fabs(fn.z) < 1e-4f) {
        // Looking straight up or down: heading 0, uvec along -z (up) or +z.
        const float s = fn.y < 0.0f ? -1.0f : 1.0f;
        *m = {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -s}, {0.0f, s, 0.0f}};
        return;
    }
    m->fvec = fn;
    m->rvec = vector3{fn.z, 0.0f, -fn.x} * (1.0f / std::sqrt(fn.x * fn.x + fn.z * fn.z));
    m->uvec = vector3_cross(m->fvec, m->rvec);
}

void matrix_from_fvec_uvec(matrix33* m, const vector3& f, const vector3& up)
{
    const vector3 fn = f * (1.0f / vector3_length(f));
    const float up_len = vector3_length(up);
    if (up_len == 0.0f) {
        matrix_set_from_fvec(m, f);
        return;
    }
    const vector3 r = vector3_cross(up * (1.0f / up_len), fn);
    const float r_len = vector3_length(r);
    if (r_len == 0.0f) {
        matrix_set_from_fvec(m, f);
        return;
    }
    m->fvec = fn;
    m->rvec = r * (1.0f / r_len);
    m->uvec = vector3_cross(m->fvec, m->rvec);
}

void matrix_from_fvec_rvec(matrix33* m, const vector3& f, const vector3& right)
{
    const vector3 fn = f * (1.0f / vector3_length(f));
    const float right_len = vector3_length(right);
    if (right_len == 0.0f) {
        matrix_set_from_fvec(m, f);
        return;
    }
    const vector3 u = vector3_cross(fn, right * (1.0f / right_len));
    const float u_len = vector3_length(u);
    if (u_len == 0.0f) {
        matrix_set_from_fvec(m, f);
        return;
    }
    m->fvec = fn;
    m->uvec = u * (1.0f / u_len);
    m->rvec = vector3_cross(m->uvec, m->fvec);
}

void matrix_orthonormal_copy(const matrix33& src, matrix33* out)
{
    const vector3 f = src.fvec * (1.0f / vector3_length(src.fvec));
    vector3 u;
    if (vector3_length_squared(src.uvec) > 0.0f) {
        u = src.uvec * (1.0f / vector3_length(src.uvec));
    } else if (vector3_length_squared(src.rvec) > 0.0f) {
        u = vector3_cross(f, src.rvec);
    } else if (f.x == 0.0f && f.z == 0.0f && f.y != 0.0f) {
        u = {0.0f, 0.0f, 1.0f};
    } else {
        u = {0.0f, 1.0f, 0.0f};
    }
    // rvec is normalised so that every row leaves at unit length even when
    // uvec was not perpendicular to fvec (the four-lane form does the same).
    const vector3 r = vector3_cross(u, f);
    out->fvec = f;
    out->rvec = r * (1.0f / vector3_length(r));
    out->uvec = vector3_cross(f, out->rvec);
}

void matrix_orthonormalize(matrix33* m)
{
    matrix_orthonormal_copy(*m, m);
}

void matrix_to_euler_angles(const matrix33& m, float* pitch, float* bank, float* heading)
{
    const auto c = [](float v) { return std::clamp(v, -1.0f, 1.0f); };
    const float p = std::asin(c(-m.fvec.y));
    *pitch = p;
    const bool below_up = float_definitely_less(p, k_half_pi, k_float_epsilon);
    const bool above_down = float_definitely_greater(p, -k_half_pi, k_float_epsilon);
    if (below_up && above_down) {
        *heading = std::atan2(c(m.fvec.x), c(m.fvec.z));
        *bank = std::atan2(c(m.rvec.y), c(m.uvec.y));
    } else if (!below_up) {
        // Looking straight down: bank and heading are one turn; call it heading.
        *bank = 0.0f;
        *heading = std::atan2(c(m.uvec.x), c(m.rvec.x));
    } else {
        *bank = 0.0f;
        *heading = std::atan2(c(-m.uvec.x), c(m.rvec.x));
    }
}

float matrix_get_heading(const matrix33& m)
{
    const float y = std::clamp(m.fvec.y, -1.0f, 1.0f);
    if (std::fabs(y - 1.0f) < k_float_epsilon || std::fabs(y + 1.0f) < k_float_epsilon) {
        return atan2_safe(-m.rvec.z, m.rvec.x);
    }
    return atan2_safe(m.fvec.x, m.fvec.z);
}

void matrix43_get_heading(const matrix43& m, float* out)
{
    *out = matrix_get_heading(m.orient);
}

void matrix_get_pitch(const matrix33& m, float* out)
{
    *out = -std::asin(std::clamp(m.fvec.y, -1.0f, 1.0f));
}

void matrix_to_axis_angle(const matrix33& m, vector3* axis, float* angle)
{
    const float c = (m.rvec.x + m.uvec.y + m.fvec.z - 1.0f) * 0.5f;
    if (c > 0.9999999f) {
        *angle = 0.0f;
        *axis = {1.0f, 0.0f, 0.0f};
        return;
    }
    *angle = std::acos(std::clamp(c, -1.0f, 1.0f));
    vector3 a{m.uvec.z - m.fvec.y, m.fvec.x - m.rvec.z, m.rvec.y - m.uvec.x};
    if (vector3_length_squared(a) < k_float_epsilon) {
        // A half turn: the antisymmetric part vanishes; read the axis from the
        // symmetric part through its largest diagonal element.
        *angle = k_pi;
        const int i = m.uvec.y > m.rvec.x ? (m.fvec.z > m.uvec.y ? 2 : 1) : (m.fvec.z > m.rvec.x ? 2 : 0);
        const float s = std::sqrt(element(m, i, i) + 1.0f);
        float comp[3];
        for (int j = 0; j < 3; ++j) {
            comp[j] = j == i ? s : element(m, i, j) / s;
        }
        a = {comp[0], comp[1], comp[2]};
    }
    *axis = a * (1.0f / vector3_length(a));
}

void matrix_rotate_about_rvec(matrix33* m, float a)
{
    vector3_rotate_about_axis(&m->uvec, m->uvec, a, vector3_zero, m->rvec);
    m->fvec = vector3_cross(m->rvec, m->uvec);
}

void matrix_rotate_about_fvec(matrix33* m, float a)
{
    vector3_rotate_about_axis(&m->uvec, m->uvec, a, vector3_zero, m->fvec);
    m->rvec = vector3_cross(m->uvec, m->fvec);
}

void matrix_rotate_about_uvec(matrix33* m, float a)
{
    vector3 f;
    vector3_rotate_about_axis(&f, m->fvec, a, vector3_zero, m->uvec);
    const vector3 up = m->uvec;
    matrix_from_fvec_uvec(m, f, up);
}

void matrix_rotate_about_axis_scaled(matrix33* m, const vector3& axis, float a)
{
    const float tiny = 1e-7f;
    if (std::fabs(axis.x) < tiny && std::fabs(axis.y) < tiny && std::fabs(axis.z) < tiny) {
        return;
    }
    const float theta = a * vector3_length(axis);
    matrix33 f;
    matrix_set_from_fvec(&f, axis);
    matrix33 ft;
    matrix_transpose(&ft, f);
    const float s = std::sin(theta);
    const float c = std::cos(theta);
    const matrix33 r{{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}};
    // Into the axis frame, turn about its fvec, back to the world.
    matrix_multiply_in_place(m, ft);
    matrix_multiply_in_place(m, r);
    matrix_multiply_in_place(m, f);
}

void matrix43_invert_orthonormal(const matrix43& m, matrix43* out)
{
    const vector3 p = m.pos;
    matrix33 t;
    matrix_transpose(&t, m.orient);
    out->pos = {-vector3_dot(p, m.orient.rvec), -vector3_dot(p, m.orient.uvec), -vector3_dot(p, m.orient.fvec)};
    out->orient = t;
}

void matrix44_invert(matrix44* m)
{
    // Cramer's rule on the transposed matrix: pairwise products of the rows
    // give the 2x2 minors, which combine into the cofactors four at a time.
    __m128 c0 = m->row[0];
    __m128 c1 = m->row[1];
    __m128 c2 = m->row[2];
    __m128 c3 = m->row[3];
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    const __m128 row0 = c0;
    const __m128 row1 = _mm_shuffle_ps(c1, c1, 0x4E);
    __m128 row2 = c2;
    const __m128 row3 = _mm_shuffle_ps(c3, c3, 0x4E);

    __m128 tmp = _mm_mul_ps(row2, row3);
    tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
    __m128 minor0 = _mm_mul_ps(row1, tmp);
    __m128 minor1 = _mm_mul_ps(row0, tmp);
    tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
    minor0 = _mm_sub_ps(_mm_mul_ps(row1, tmp), minor0);
    minor1 = _mm_sub_ps(_mm_mul_ps(row0, tmp), minor1);
    minor1 = _mm_shuffle_ps(minor1, minor1, 0x4E);

    tmp = _mm_mul_ps(row1, row2);
    tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
    minor0 = _mm_add_ps(_mm_mul_ps(row3, tmp), minor0);
    __m128 minor3 = _mm_mul_ps(row0, tmp);
    tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
    minor0 = _mm_sub_ps(minor0, _mm_mul_ps(row3, tmp));
    minor3 = _mm_sub_ps(_mm_mul_ps(row0, tmp), minor3);
    minor3 = _mm_shuffle_ps(minor3, minor3, 0x4E);

    tmp = _mm_mul_ps(_mm_shuffle_ps(row1, row1, 0x4E), row3);
    tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
    row2 = _mm_shuffle_ps(row2, row2, 0x4E);
    minor0 = _mm_add_ps(_mm_mul_ps(row2, tmp), minor0);
    __m128 minor2 = _mm_mul_ps(row0, tmp);
    tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
    minor0 = _mm_sub_ps(minor0, _mm_mul_ps(row2, tmp));
    minor2 = _mm_sub_ps(_mm_mul_ps(row0, tmp), minor2);
    minor2 = _mm_shuffle_ps(minor2, minor2, 0x4E);

    tmp = _mm_mul_ps(row0, row1);
    tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
    minor2 = _mm_add_ps(_mm_mul_ps(row3, tmp), minor2);
    minor3 = _mm_sub_ps(_mm_mul_ps(row2, tmp), minor3);
    tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
    minor2 = _mm_sub_ps(_mm_mul_ps(row3, tmp), minor2);
    minor3 = _mm_sub_ps(minor3, _mm_mul_ps(row2, tmp));

    tmp = _mm_mul_ps(row0, row3);
    tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
    minor1 = _mm_sub_ps(minor1, _mm_mul_ps(row2, tmp));
    minor2 = _mm_add_ps(_mm_mul_ps(row1, tmp), minor2);
    tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
    minor1 = _mm_add_ps(_mm_mul_ps(row2, tmp), minor1);
    minor2 = _mm_sub_ps(minor2, _mm_mul_ps(row1, tmp));

    tmp = _mm_mul_ps(row0, row2);
    tmp = _mm_shuffle_ps(tmp, tmp, 0xB1);
    minor1 = _mm_add_ps(_mm_mul_ps(row3, tmp), minor1);
    minor3 = _mm_sub_ps(minor3, _mm_mul_ps(row1, tmp));
    tmp = _mm_shuffle_ps(tmp, tmp, 0x4E);
    minor1 = _mm_sub_ps(minor1, _mm_mul_ps(row3, tmp));
    minor3 = _mm_add_ps(_mm_mul_ps(row1, tmp), minor3);

    // Determinant as a horizontal sum; its reciprocal from the estimate with
    // one Newton step (r' = 2r - det r^2).
    __m128 det = _mm_mul_ps(row0, minor0);
    det = _mm_add_ps(_mm_shuffle_ps(det, det, 0x4E), det);
    det = _mm_add_ps(_mm_shuffle_ps(det, det, 0xB1), det);
    const __m128 inv = simd::rcp_refined(det);
    m->row[0] = _mm_mul_ps(inv, minor0);
    m->row[1] = _mm_mul_ps(inv, minor1);
    m->row[2] = _mm_mul_ps(inv, minor2);
    m->row[3] = _mm_mul_ps(inv, minor3);
}

void matrix44_from_orient_pos(matrix44* out, const matrix33& m, const vector3& pos)
{
    out->row[0] = vector3_load4(m.rvec);
    out->row[1] = vector3_load4(m.uvec);
    out->row[2] = vector3_load4(m.fvec);
    out->row[3] = _mm_set_ps(1.0f, pos.z, pos.y, pos.x);
}

void matrix44_from_quat_pos(matrix44* out, const quaternion& q, const vector3& pos)
{
    matrix33 m;
    quaternion_to_matrix(q, &m);
    matrix44_from_orient_pos(out, m, pos);
}

namespace {

// A row of four lanes times the four rows of b.
__m128 row_times4(__m128 r, const __m128* b)
{
    __m128 out = _mm_mul_ps(_mm_shuffle_ps(r, r, _MM_SHUFFLE(0, 0, 0, 0)), b[0]);
    out = _mm_add_ps(out, _mm_mul_ps(_mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 1, 1, 1)), b[1]));
    out = _mm_add_ps(out, _mm_mul_ps(_mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 2, 2, 2)), b[2]));
    return _mm_add_ps(out, _mm_mul_ps(_mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 3, 3, 3)), b[3]));
}

__m128 row_times3(__m128 r, const aligned_matrix33& b)
{
    __m128 out = _mm_mul_ps(_mm_shuffle_ps(r, r, _MM_SHUFFLE(0, 0, 0, 0)), b.rvec);
    out = _mm_add_ps(out, _mm_mul_ps(_mm_shuffle_ps(r, r, _MM_SHUFFLE(1, 1, 1, 1)), b.uvec));
    return _mm_add_ps(out, _mm_mul_ps(_mm_shuffle_ps(r, r, _MM_SHUFFLE(2, 2, 2, 2)), b.fvec));
}

}  // namespace

void matrix44_multiply(const matrix44& a, matrix44* out, const matrix44& b)
{
    const matrix44 bb = b;
    const __m128 r0 = row_times4(a.row[0], bb.row);
    const __m128 r1 = row_times4(a.row[1], bb.row);
    const __m128 r2 = row_times4(a.row[2], bb.row);
    const __m128 r3 = row_times4(a.row[3], bb.row);
    out->row[0] = r0;
    out->row[1] = r1;
    out->row[2] = r2;
    out->row[3] = r3;
}

void matrix_from_packed33(aligned_matrix33* out, const matrix33& m)
{
    out->rvec = vector3_load4(m.rvec);
    out->uvec = vector3_load4(m.uvec);
    out->fvec = vector3_load4(m.fvec);
}

void matrix_to_packed33(matrix33* out, const aligned_matrix33& m)
{
    out->rvec = vector3_store4(m.rvec);
    out->uvec = vector3_store4(m.uvec);
    out->fvec = vector3_store4(m.fvec);
}

void matrix_multiply(const aligned_matrix33& a, aligned_matrix33* out, const aligned_matrix33& b)
{
    const aligned_matrix33 bb = b;
    const __m128 r = row_times3(a.rvec, bb);
    const __m128 u = row_times3(a.uvec, bb);
    const __m128 f = row_times3(a.fvec, bb);
    out->rvec = r;
    out->uvec = u;
    out->fvec = f;
}

void matrix33_multiply(const matrix33& a, matrix33* out, const matrix33& b)
{
    const matrix33 r{row_times(a.rvec, b), row_times(a.uvec, b), row_times(a.fvec, b)};
    *out = r;
}

void matrix43_multiply(const matrix43& a, matrix43* out, const matrix43& b)
{
    matrix43 r;
    matrix33_multiply(a.orient, &r.orient, b.orient);
    r.pos = a.pos;
    vector3_transform_to_world(&r.pos, b.pos, b.orient);
    *out = r;
}

void matrix_from_forward(aligned_matrix33* out, __m128 f)
{
    using namespace simd;
    f = xyz(f);
    const __m128 fn = _mm_mul_ps(f, rsqrt_refined(dot3(f, f)));
    const vector3 v = vector3_store4(fn);
    if (std::fabs(v.x) <= 1e-7f && std::fabs(v.z) <= 1e-7f) {
        const float s = v.y < 0.0f ? -1.0f : 1.0f;
        out->rvec = _mm_set_ps(0.0f, 0.0f, 0.0f, 1.0f);
        out->uvec = _mm_set_ps(0.0f, -s, 0.0f, 0.0f);
        out->fvec = _mm_set_ps(0.0f, 0.0f, s, 0.0f);
        return;
    }
    const __m128 r = _mm_set_ps(0.0f, -v.x, 0.0f, v.z);
    const __m128 rn = _mm_mul_ps(r, rsqrt_refined(dot3(r, r)));
    out->fvec = fn;
    out->rvec = rn;
    out->uvec = cross3(fn, rn);
}

void matrix_from_forward_flat(matrix33* m, const vector3& f)
{
    if (std::fabs(f.x) < 1e-4f && std::fabs(f.z) < 1e-4f) {
        const float s = f.y < 0.0f ? -1.0f : 1.0f;
        m->rvec = {1.0f, 0.0f, 0.0f};
        m->uvec = {0.0f, 0.0f, -s};
        m->fvec = {f.x, s, f.z};
        return;
    }
    m->fvec = f;
    m->rvec = vector3{f.z, 0.0f, -f.x} * (1.0f / std::sqrt(f.x * f.x + f.z * f.z));
    m->uvec = vector3_cross(m->fvec, m->rvec);
}

void matrix_from_fvec_uvec_simd(aligned_matrix33* out, __m128 f, __m128 up)
{
    using namespace simd;
    f = xyz(f);
    const __m128 fn = _mm_mul_ps(f, rsqrt_refined(dot3(f, f)));
    __m128 r = cross3(xyz(up), fn);
    if (vector_is_zero(r)) {
        const vector3 v = vector3_store4(fn);
        r = _mm_set_ps(0.0f, -v.x, 0.0f, v.z);
        if (vector_is_zero(r)) {
            r = _mm_set_ps(0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
    const __m128 rn = _mm_mul_ps(r, rsqrt_refined(dot3(r, r)));
    out->fvec = fn;
    out->rvec = rn;
    out->uvec = cross3(fn, rn);
}

void matrix_orthonormalize_simd(aligned_matrix33* m)
{
    using namespace simd;
    const __m128 f = xyz(m->fvec);
    const __m128 u = xyz(m->uvec);
    const __m128 fn = _mm_mul_ps(f, rsqrt_refined(dot3(f, f)));
    const __m128 un = _mm_mul_ps(u, rsqrt_refined(dot3(u, u)));
    const __m128 r = cross3(un, fn);
    const __m128 rn = _mm_mul_ps(r, rsqrt_refined(dot3(r, r)));
    m->fvec = fn;
    m->rvec = rn;
    m->uvec = cross3(fn, rn);
}

void matrix_rotate_y(aligned_matrix33* m, float a)
{
    __m128 s4;
    __m128 c4;
    vector_sin_cos4(_mm_set1_ps(a), &s4, &c4);
    const float s = simd::lane0(s4);
    const float c = simd::lane0(c4);
    const aligned_matrix33 r{_mm_set_ps(0.0f, -s, 0.0f, c), _mm_set_ps(0.0f, 0.0f, 1.0f, 0.0f),
                             _mm_set_ps(0.0f, c, 0.0f, s)};
    matrix_multiply(*m, m, r);
}

void matrix_from_angles_sincos(aligned_matrix33* out, __m128 sines, __m128 cosines)
{
    alignas(16) float s[4];
    alignas(16) float c[4];
    _mm_store_ps(s, sines);
    _mm_store_ps(c, cosines);
    const float sp = s[0], cp = c[0];
    const float sb = s[1], cb = c[1];
    const float sh = s[2], ch = c[2];
    // bank about z, then pitch about x, then heading about y (row vectors):
    // the inverse of matrix_to_euler_angles.
    out->rvec = _mm_set_ps(0.0f, -cb * sh + sb * sp * ch, sb * cp, cb * ch + sb * sp * sh);
    out->uvec = _mm_set_ps(0.0f, sb * sh + cb * sp * ch, cb * cp, -sb * ch + cb * sp * sh);
    out->fvec = _mm_set_ps(0.0f, cp * ch, -sp, cp * sh);
}

void matrix_get_heading_simd(const aligned_matrix33& m, __m128* out)
{
    const vector3 f = vector3_store4(m.fvec);
    const vector3 r = vector3_store4(m.rvec);
    const float y = std::clamp(f.y, -1.0f, 1.0f);
    float sy = f.x;
    float sx = f.z;
    if (1.0f - std::fabs(y) <= 1e-7f) {
        sy = -r.z;
        sx = r.x;
    }
    const bool both_zero = std::fabs(sy) <= 1e-10f && std::fabs(sx) <= 1e-10f;
    *out = _mm_set1_ps(both_zero ? 0.0f : std::atan2(sy, sx));
}

void matrix_get_pitch_simd(const aligned_matrix33& m, __m128* out)
{
    using namespace simd;
    const __m128 y =
        _mm_min_ps(_mm_max_ps(_mm_shuffle_ps(m.fvec, m.fvec, _MM_SHUFFLE(1, 1, 1, 1)), splat(-1.0f)), splat(1.0f));
    const __m128 a = abs(y);
    const __m128 big = _mm_cmpgt_ps(a, splat(0.5f));
    const __m128 z_big = _mm_sub_ps(splat(0.5f), _mm_mul_ps(splat(0.5f), a));
    const __m128 z = select(_mm_mul_ps(a, a), z_big, big);
    const __m128 d = select(a, _mm_mul_ps(splat(-2.0f), _mm_sqrt_ps(z_big)), big);
    const __m128 num = _mm_add_ps(_mm_mul_ps(splat(-0.50440055f), z), splat(0.93393326f));
    const __m128 den = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(z, splat(5.548467f)), z), splat(5.6036034f));
    const __m128 t = _mm_add_ps(d, _mm_div_ps(_mm_mul_ps(_mm_mul_ps(d, z), num), den));
    const __m128 asin_a = select(t, _mm_add_ps(splat(1.5707964f), t), big);
    // asin(y) carries the sign of y; pitch is its negation.
    const __m128 sign = _mm_and_ps(y, splat(-0.0f));
    *out = _mm_xor_ps(_mm_xor_ps(asin_a, sign), splat(-0.0f));
}
