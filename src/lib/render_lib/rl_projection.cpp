#include "lib/render_lib/rl_projection.h"

#include <algorithm>
#include <cmath>

#include "lib/jolib/util/math/matrix.h"
#include "lib/render_lib/rl_matrix.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_state_data.h"

namespace {

// Components of a cross product this close to 0 count as 0.
constexpr float k_parallel_tolerance = 1e-7f;
constexpr int32_t k_box_corners = 8;

// Corners 0-3 form one face in order, corner i + 4 lies opposite corner i.
vector3 box_corner(const vector3& min, const vector3& max, int32_t i)
{
    const int32_t face = i & 3;
    const bool x = face == 1 || face == 2;
    const bool y = face >= 2;
    return {x ? max.x : min.x, y ? max.y : min.y, i >= 4 ? max.z : min.z};
}

constexpr int32_t k_box_edges[k_box_corners][3] = {{1, 3, 4}, {2, 0, 5}, {3, 1, 6}, {0, 2, 7},
                                                   {5, 7, 0}, {6, 4, 1}, {7, 5, 2}, {4, 6, 3}};

float sign_of(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

vector3 normalized_or(const vector3& v, const vector3& fallback)
{
    const float length = vector3_length(v);
    return length > 0.0f && std::isfinite(length) ? v * (1.0f / length) : fallback;
}

struct screen_bounds {
    float min_x = 1.0f;
    float min_y = 1.0f;
    float max_x = -1.0f;
    float max_y = -1.0f;
    float min_z = 1.0f;
    float max_z = 0.0f;
    int32_t points = 0;

    void add(const vector4& clip)
    {
        if (!(clip.w > 0.0f)) {
            return;
        }
        const float x = clip.x / clip.w;
        const float y = clip.y / clip.w;
        const float z = clip.z / clip.w;
        min_x = points == 0 ? x : std::min(min_x, x);
        max_x = points == 0 ? x : std::max(max_x, x);
        min_y = points == 0 ? y : std::min(min_y, y);
        max_y = points == 0 ? y : std::max(max_y, y);
        min_z = points == 0 ? z : std::min(min_z, z);
        max_z = points == 0 ? z : std::max(max_z, z);
        ++points;
    }
};

// Projects points joined by edges: points behind z = 0 are replaced by the
// crossings of their edges towards points in front. Answers whether all
// were in front; an empty rectangle when none was.
bool screen_rect(rl_rect* out, float* near_depth, float* far_depth, const rl_rect& viewport, const vector3* points,
                 int32_t count, const int32_t (*edges)[3], int32_t edges_per_point, const matrix44& matrix)
{
    vector4 clip[k_box_corners + 1];
    int32_t in_front = 0;
    for (int32_t i = 0; i < count; ++i) {
        clip[i] = rl_transform_point(matrix, points[i]);
        in_front += clip[i].z >= 0.0f ? 1 : 0;
    }
    *out = {0, 0, 0, 0};
    if (in_front == 0) {
        return false;
    }
    screen_bounds bounds;
    for (int32_t i = 0; i < count; ++i) {
        if (clip[i].z >= 0.0f) {
            bounds.add(clip[i]);
            continue;
        }
        for (int32_t e = 0; e < edges_per_point; ++e) {
            const vector4& a = clip[i];
            const vector4& b = clip[edges[i][e]];
            if (b.z < 0.0f) {
                continue;
            }
            const float t = a.z / (a.z - b.z);
            bounds.add({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0.0f, a.w + (b.w - a.w) * t});
        }
    }
    const float width = float(viewport.x1 - viewport.x0);
    const float height = float(viewport.y1 - viewport.y0);
    const auto clamp = [](float v) { return std::clamp(v, -1.0f, 1.0f); };
    out->x0 = int32_t((1.0f + clamp(bounds.min_x)) * 0.5f * width);
    out->x1 = int32_t((1.0f + clamp(bounds.max_x)) * 0.5f * width);
    out->y0 = int32_t((1.0f - clamp(bounds.max_y)) * 0.5f * height);
    out->y1 = int32_t((1.0f - clamp(bounds.min_y)) * 0.5f * height);
    if (near_depth != nullptr) {
        *near_depth = bounds.min_z;
        *far_depth = bounds.max_z;
    }
    return in_front == count;
}

}  // namespace

void rl_projection_perspective(matrix44* out, float width, float height, float near_distance, float far_distance)
{
    const float q = far_distance <= 0.0f ? 1.0f : far_distance / (far_distance - near_distance);
    *out = rl_matrix44(2.0f * near_distance / width, 0, 0, 0, 0, 2.0f * near_distance / height, 0, 0, 0, 0, q, 1, 0, 0,
                       -q * near_distance, 0);
}

void rl_projection_orthographic(matrix44* out, float width, float height, float near_distance, float far_distance)
{
    *out = rl_matrix44(2.0f / width, 0, 0, 0, 0, 2.0f / height, 0, 0, 0, 0, 1.0f / (far_distance - near_distance), 0, 0,
                       0, near_distance / (near_distance - far_distance), 1);
}

void rl_projection_orthographic_off_center(matrix44* out, float left, float right, float bottom, float top,
                                           float near_distance, float far_distance)
{
    *out = rl_matrix44(2.0f / (right - left), 0, 0, 0, 0, 2.0f / (top - bottom), 0, 0, 0, 0,
                       1.0f / (far_distance - near_distance), 0, (left + right) / (left - right),
                       (top + bottom) / (bottom - top), near_distance / (near_distance - far_distance), 1);
}

void rl_projection_orthographic_sheared(matrix44* out, float width, float height, float shear_x, float shear_y,
                                        float near_distance, float far_distance)
{
    rl_projection_orthographic(out, width, height, near_distance, far_distance);
    out->row[2] = rl_row(-shear_x, -shear_y, 1.0f / (far_distance - near_distance), 0.0f);
}

void rl_projection_clip_plane(matrix44* projection, const plane& clip)
{
    const float q[4] = {sign_of(clip.normal.x) / rl_get(*projection, 0, 0),
                        sign_of(clip.normal.y) / rl_get(*projection, 1, 1), 1.0f,
                        (1.0f - rl_get(*projection, 2, 2)) / rl_get(*projection, 3, 2)};
    const float c[4] = {clip.normal.x, clip.normal.y, clip.normal.z, clip.d};
    const float dot = c[0] * q[0] + c[1] * q[1] + c[2] * q[2] + c[3] * q[3];
    if (dot == 0.0f || !std::isfinite(dot)) {
        return;
    }
    for (int32_t row = 0; row < 4; ++row) {
        rl_set(projection, row, 2, c[row] / dot);
    }
}

void rl_view_from_transform(const matrix43& transform, matrix44* out, const vector3& origin)
{
    const vector3& r = transform.orient.rvec;
    const vector3& u = transform.orient.uvec;
    const vector3& f = transform.orient.fvec;
    const vector3 m = transform.pos - origin;
    *out = rl_matrix44(r.x, u.x, f.x, 0, r.y, u.y, f.y, 0, r.z, u.z, f.z, 0, -vector3_dot(m, r), -vector3_dot(m, u),
                       -vector3_dot(m, f), 1);
}

void rl_look_at_basis(matrix44* out, const vector3& up_hint, const vector3& forward)
{
    const vector3 f = normalized_or(forward, {0.0f, 0.0f, 1.0f});
    vector3 r = vector3_cross(up_hint, f);
    if (std::fabs(r.x) <= k_parallel_tolerance && std::fabs(r.y) <= k_parallel_tolerance &&
        std::fabs(r.z) <= k_parallel_tolerance) {
        // The hint runs along the forward axis: any axis across it will do.
        const vector3 axis = std::fabs(f.x) < 0.9f ? vector3{1.0f, 0.0f, 0.0f} : vector3{0.0f, 0.0f, 1.0f};
        r = vector3_cross(axis, f);
    }
    r = normalized_or(r, {1.0f, 0.0f, 0.0f});
    const vector3 u = vector3_cross(f, r);
    *out = rl_matrix44(r.x, r.y, r.z, 0, u.x, u.y, u.z, 0, f.x, f.y, f.z, 0, 0, 0, 0, 1);
}

void rl_look_at_view(matrix44* out, const vector3& eye, const vector3& target, const vector3& up)
{
    matrix44 basis;
    rl_look_at_basis(&basis, up, target - eye);
    matrix43 transform;
    alignas(16) float row[4];
    vector3* const rows[3] = {&transform.orient.rvec, &transform.orient.uvec, &transform.orient.fvec};
    for (int32_t i = 0; i < 3; ++i) {
        _mm_store_ps(row, basis.row[i]);
        *rows[i] = {row[0], row[1], row[2]};
    }
    transform.pos = eye;
    rl_view_from_transform(transform, out, vector3_zero);
}

bool rl_project_to_screen(const vector3& world, vector3* out)
{
    const rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return false;
    }
    const vector4 clip = rl_transform_point(manager->view_projection, world - manager->render_origin);
    if (clip.z <= 0.0f) {
        return false;
    }
    // (x, y, z, w) x viewport keeps w; dividing by it gives pixels and depth.
    const matrix44& v = manager->viewport_matrix;
    const __m128 pixel =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(clip.x), v.row[0]), _mm_mul_ps(_mm_set1_ps(clip.y), v.row[1])),
                   _mm_add_ps(_mm_mul_ps(_mm_set1_ps(clip.z), v.row[2]), _mm_mul_ps(_mm_set1_ps(clip.w), v.row[3])));
    alignas(16) float p[4];
    _mm_store_ps(p, pixel);
    if (p[3] == 0.0f) {
        return false;
    }
    *out = {p[0] / p[3], p[1] / p[3], p[2] / p[3]};
    return true;
}

bool rl_screen_rect_of_box(rl_rect* out, const rl_rect& viewport, const vector3& min, const vector3& max,
                           const matrix44& matrix)
{
    return rl_screen_rect_of_box_depth(out, nullptr, nullptr, viewport, min, max, matrix);
}

bool rl_screen_rect_of_box_depth(rl_rect* out, float* near_depth, float* far_depth, const rl_rect& viewport,
                                 const vector3& min, const vector3& max, const matrix44& matrix)
{
    vector3 corners[k_box_corners];
    for (int32_t i = 0; i < k_box_corners; ++i) {
        corners[i] = box_corner(min, max, i);
    }
    return screen_rect(out, near_depth, far_depth, viewport, corners, k_box_corners, k_box_edges, 3, matrix);
}

bool rl_screen_rect_of_quad(rl_rect* out, const rl_rect& viewport, const vector3& p0, const vector3& p1,
                            const vector3& p2, const matrix44& matrix)
{
    // p0 joined to each corner; the corners joined in a ring.
    const vector3 points[5] = {p0, p0 + p1 + p2, p0 + p1 - p2, p0 - p1 - p2, p0 - p1 + p2};
    static constexpr int32_t edges[5][3] = {{1, 2, 3}, {0, 2, 4}, {0, 1, 3}, {0, 2, 4}, {0, 3, 1}};
    return screen_rect(out, nullptr, nullptr, viewport, points, 5, edges, 3, matrix);
}

bool rl_instance_screen_rect(rl_renderer*, rl_rect* out, const bbox& box, const matrix43& transform)
{
    const rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        *out = {0, 0, 0, 0};
        return false;
    }
    matrix43 relative = transform;
    relative.pos = transform.pos - manager->render_origin;
    matrix44 world_to_clip;
    matrix44_multiply(rl_matrix44_from(relative), &world_to_clip, manager->view_projection);
    return rl_screen_rect_of_box(out, rl_state_manager_get_viewport_rect(manager), box.min, box.max, world_to_clip);
}
