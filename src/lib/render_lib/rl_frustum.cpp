#include "lib/render_lib/rl_frustum.h"

#include <cmath>

#include "lib/jolib/util/math/bbox.h"
#include "lib/render_lib/rl_matrix.h"

namespace {

constexpr float k_frustum_degrees_to_radians = k_pi / 180.0f;
constexpr int32_t k_camera_planes = 6;
constexpr int32_t k_max_corners = 8;
constexpr int32_t k_max_faces = 6;

struct plane4 {
    vector3 n;
    float d;
};

plane4 read_plane(const rl_frustum* f, int32_t i)
{
    const float* p = f->plane_at(i);
    return {{p[0], p[1], p[2]}, p[3]};
}

void write_plane(rl_frustum* f, int32_t i, const plane4& p)
{
    float* out = f->plane_at(i);
    out[0] = p.n.x;
    out[1] = p.n.y;
    out[2] = p.n.z;
    out[3] = p.d;
    f->dirty = 1;
}

// The plane through three points (normal cross(b - a, c - a), normalised);
// false when they are collinear.
bool plane_through(plane4* out, const vector3& a, const vector3& b, const vector3& c)
{
    const vector3 n = vector3_cross(b - a, c - a);
    const float length = vector3_length(n);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return false;
    }
    out->n = n * (1.0f / length);
    out->d = -vector3_dot(out->n, a);
    return true;
}

float distance_to(const plane4& p, const vector3& point)
{
    return vector3_dot(p.n, point) + p.d;
}

// Planes in the list form (the twelfth exists only grouped).
int32_t list_count(const rl_frustum* f)
{
    return f->count < RL_FRUSTUM_LIST_PLANES ? f->count : RL_FRUSTUM_LIST_PLANES;
}

// The side planes through the apex and pos + fvec +- rvec sx +- uvec sy,
// then far and near; no planes when any is degenerate.
void build_perspective(rl_frustum* f, const vector3& pos, const matrix33& o, float sx, float sy, float near_distance,
                       float far_distance)
{
    f->count = 0;
    f->apex = pos;
    const vector3 centre = pos + o.fvec;
    const vector3 a = centre + o.rvec * sx + o.uvec * sy;
    const vector3 b = centre - o.rvec * sx + o.uvec * sy;
    const vector3 c = centre - o.rvec * sx - o.uvec * sy;
    const vector3 d = centre + o.rvec * sx - o.uvec * sy;
    plane4 sides[4];
    const bool ok = std::isfinite(sx) && std::isfinite(sy) && plane_through(&sides[0], pos, c, b) &&
                    plane_through(&sides[1], pos, b, a) && plane_through(&sides[2], pos, a, d) &&
                    plane_through(&sides[3], pos, d, c);
    if (ok) {
        for (int32_t i = 0; i < 4; ++i) {
            write_plane(f, i, sides[i]);
        }
        write_plane(f, RL_FRUSTUM_FAR, {o.fvec, -vector3_dot(o.fvec, pos + o.fvec * far_distance)});
        write_plane(f, RL_FRUSTUM_NEAR, {-o.fvec, vector3_dot(o.fvec, pos + o.fvec * near_distance)});
        f->count = k_camera_planes;
    }
    frustum_group_planes(f);
}

// Four-lane plane distances of a point, and projected radii of half
// extents, for one group.
struct group_terms {
    __m128 distance;
    __m128 radius;
};

inline __m128 abs4(__m128 v)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

inline group_terms group_box(const rl_frustum* f, int32_t g, __m128 cx, __m128 cy, __m128 cz, __m128 hx, __m128 hy,
                             __m128 hz)
{
    const __m128 x = _mm_load_ps(f->grouped(4 * g));
    const __m128 y = _mm_load_ps(f->grouped(4 * g + 1));
    const __m128 z = _mm_load_ps(f->grouped(4 * g + 2));
    const __m128 d = _mm_load_ps(f->grouped(4 * g + 3));
    const __m128 distance =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, cx), _mm_mul_ps(y, cy)), _mm_add_ps(_mm_mul_ps(z, cz), d));
    const __m128 radius =
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(abs4(x), hx), _mm_mul_ps(abs4(y), hy)), _mm_mul_ps(abs4(z), hz));
    return {distance, radius};
}

// Groups in use: planes beyond the count are filler in their group.
inline int32_t group_count(const rl_frustum* f)
{
    return (f->count + 3) / 4;
}

vector3 edge_corner(const rl_frustum* f, int32_t side_a, int32_t side_b, int32_t cap)
{
    const plane4 a = read_plane(f, side_a);
    const plane4 b = read_plane(f, side_b);
    const plane4 p = read_plane(f, cap);
    const vector3 direction = vector3_cross(a.n, b.n);
    const float along = vector3_dot(p.n, direction);
    if (along == 0.0f) {
        return f->apex;
    }
    return f->apex + direction * (-distance_to(p, f->apex) / along);
}

}  // namespace

void frustum_init(rl_frustum* frustum, int32_t capacity)
{
    frustum->count = 0;
    frustum->capacity = capacity;
    frustum->apex = {0.0f, 0.0f, 0.0f};
    for (float& value : frustum->storage) {
        value = 0.0f;
    }
    frustum_group_planes(frustum);
    frustum->dirty = 1;
}

void frustum_set_plane(rl_frustum* frustum, int32_t index, const plane& p)
{
    if (index >= 0 && index < RL_FRUSTUM_MAX_PLANES) {
        write_plane(frustum, index, {p.normal, p.d});
    }
}

int32_t frustum_group_planes(rl_frustum* frustum)
{
    // Read all twelve first: the twelfth shares its storage with the first
    // grouped vector.
    float planes[RL_FRUSTUM_MAX_PLANES][4];
    for (int32_t i = 0; i < RL_FRUSTUM_MAX_PLANES; ++i) {
        const bool used = i < frustum->count;
        for (int32_t k = 0; k < 4; ++k) {
            planes[i][k] = used ? frustum->plane_at(i)[k] : (k == 3 ? RL_FRUSTUM_FILLER_D : 0.0f);
        }
    }
    float* grouped = frustum->storage + RL_FRUSTUM_LIST_PLANES * 4;
    for (int32_t g = 0; g < 3; ++g) {
        for (int32_t component = 0; component < 4; ++component) {
            for (int32_t lane = 0; lane < 4; ++lane) {
                grouped[(4 * g + component) * 4 + lane] = planes[4 * g + lane][component];
            }
        }
    }
    frustum->dirty = 0;
    return frustum->count;
}

void frustum_build(rl_frustum* frustum, const vector3& pos, const matrix33& orient, const matrix44& projection,
                   float near_distance, float far_distance)
{
    const float p00 = rl_get(projection, 0, 0);
    const float p11 = rl_get(projection, 1, 1);
    const float p22 = rl_get(projection, 2, 2);
    if (p00 == 0.0f || p11 == 0.0f) {
        frustum->count = 0;
        frustum->apex = pos;
        frustum_group_planes(frustum);
        return;
    }
    build_perspective(frustum, pos, orient, p22 / p00, p22 / p11, near_distance, far_distance);
}

void frustum_build_orthographic(rl_frustum* frustum, const vector3& pos, const matrix33& orient, float half_width,
                                float half_height, float near_distance, float far_distance)
{
    const vector3& r = orient.rvec;
    const vector3& u = orient.uvec;
    const vector3& f = orient.fvec;
    frustum->apex = pos;
    write_plane(frustum, RL_FRUSTUM_LEFT, {-r, vector3_dot(r, pos - r * half_width)});
    write_plane(frustum, RL_FRUSTUM_TOP, {u, -vector3_dot(u, pos + u * half_height)});
    write_plane(frustum, RL_FRUSTUM_RIGHT, {r, -vector3_dot(r, pos + r * half_width)});
    write_plane(frustum, RL_FRUSTUM_BOTTOM, {-u, vector3_dot(u, pos - u * half_height)});
    write_plane(frustum, RL_FRUSTUM_FAR, {f, -vector3_dot(f, pos + f * far_distance)});
    write_plane(frustum, RL_FRUSTUM_NEAR, {-f, vector3_dot(f, pos + f * near_distance)});
    frustum->count = k_camera_planes;
    frustum_group_planes(frustum);
}

void frustum_build_from_fov(rl_frustum* frustum, const vector3& pos, const matrix33& orient, float horizontal_degrees,
                            float vertical_degrees, float near_distance, float far_distance)
{
    build_perspective(frustum, pos, orient, std::tan(horizontal_degrees * k_frustum_degrees_to_radians * 0.5f),
                      std::tan(vertical_degrees * k_frustum_degrees_to_radians * 0.5f), near_distance, far_distance);
}

void frustum_corners(const rl_frustum* frustum, vector3* out, int32_t index)
{
    if (index <= 0 || index > k_max_corners || frustum->count < k_camera_planes) {
        *out = frustum->apex;
        return;
    }
    const int32_t side = (index - 1) % 4;
    const int32_t cap = index <= 4 ? RL_FRUSTUM_FAR : RL_FRUSTUM_NEAR;
    *out = edge_corner(frustum, side, (side + 1) % 4, cap);
}

void frustum_bounds(const rl_frustum* frustum, bbox* out)
{
    out->min = out->max = frustum->apex;
    for (int32_t i = 1; i <= 4; ++i) {
        vector3 corner;
        frustum_corners(frustum, &corner, i);
        bbox_grow_point(out, corner);
    }
}

void frustum_caster_volume(const rl_frustum* frustum, rl_frustum* out, const vector3& light_direction, float distance,
                           bool with_near)
{
    const int32_t capacity = out->capacity;
    frustum_init(out, capacity);
    out->apex = frustum->apex;
    if (frustum->count < k_camera_planes) {
        return;
    }
    // Corners and faces (as corner loops, in plane order).
    vector3 corners[k_max_corners];
    int32_t faces[k_max_faces][4];
    int32_t face_sizes[k_max_faces];
    const int32_t face_count = with_near ? 6 : 5;
    int32_t corner_count = 0;
    if (with_near) {
        for (int32_t i = 0; i < 4; ++i) {
            frustum_corners(frustum, &corners[i], 5 + i);      // near: 0-3
            frustum_corners(frustum, &corners[4 + i], 1 + i);  // far: 4-7
        }
        corner_count = 8;
        for (int32_t side = 0; side < 4; ++side) {
            const int32_t previous = (side + 3) % 4;
            faces[side][0] = previous;
            faces[side][1] = side;
            faces[side][2] = 4 + side;
            faces[side][3] = 4 + previous;
            face_sizes[side] = 4;
        }
        for (int32_t i = 0; i < 4; ++i) {
            faces[RL_FRUSTUM_FAR][i] = 4 + i;
            faces[RL_FRUSTUM_NEAR][i] = i;
        }
        face_sizes[RL_FRUSTUM_FAR] = face_sizes[RL_FRUSTUM_NEAR] = 4;
    } else {
        corners[0] = frustum->apex;
        for (int32_t i = 0; i < 4; ++i) {
            frustum_corners(frustum, &corners[1 + i], 1 + i);
        }
        corner_count = 5;
        for (int32_t side = 0; side < 4; ++side) {
            faces[side][0] = 0;
            faces[side][1] = 1 + (side + 3) % 4;
            faces[side][2] = 1 + side;
            face_sizes[side] = 3;
        }
        for (int32_t i = 0; i < 4; ++i) {
            faces[RL_FRUSTUM_FAR][i] = 1 + i;
        }
        face_sizes[RL_FRUSTUM_FAR] = 4;
    }
    vector3 interior = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < corner_count; ++i) {
        interior += corners[i];
    }
    interior = interior * (1.0f / float(corner_count));

    const float length = vector3_length(light_direction);
    const vector3 d = length > 0.0f ? light_direction * (1.0f / length) : vector3{0.0f, 0.0f, 0.0f};
    bool faces_light[k_max_faces];
    int32_t n = 0;
    for (int32_t face = 0; face < face_count; ++face) {
        const plane4 p = read_plane(frustum, face);
        faces_light[face] = vector3_dot(p.n, d) > 0.0f;
        if (!faces_light[face] && n < RL_FRUSTUM_MAX_PLANES) {
            write_plane(out, n++, p);
        }
    }
    // Silhouette: every edge between a face towards the light and one away
    // from it, swept along the direction.
    for (int32_t a = 0; a < face_count; ++a) {
        for (int32_t b = a + 1; b < face_count; ++b) {
            if (faces_light[a] == faces_light[b]) {
                continue;
            }
            int32_t shared[2];
            int32_t found = 0;
            for (int32_t i = 0; i < face_sizes[a]; ++i) {
                for (int32_t k = 0; k < face_sizes[b]; ++k) {
                    if (faces[a][i] == faces[b][k] && found < 2) {
                        shared[found++] = faces[a][i];
                    }
                }
            }
            plane4 p;
            if (found != 2 || n >= RL_FRUSTUM_MAX_PLANES ||
                !plane_through(&p, corners[shared[0]] + d, corners[shared[0]], corners[shared[1]])) {
                continue;
            }
            if (distance_to(p, interior) > 0.0f) {
                p = {-p.n, -p.d};
            }
            write_plane(out, n++, p);
        }
    }
    if (n < RL_FRUSTUM_MAX_PLANES && length > 0.0f) {
        write_plane(out, n++, {d, -vector3_dot(d, frustum->apex + d * distance)});
    }
    out->count = n;
    out->dirty = 1;
    frustum_group_planes(out);
}

bool frustum_point_inside(const rl_frustum* frustum, const vector3& point)
{
    const int32_t count = list_count(frustum);
    for (int32_t i = 0; i < count; ++i) {
        if (!(distance_to(read_plane(frustum, i), point) < 0.0f)) {
            return false;
        }
    }
    return true;
}

bool frustum_sphere_outside(const rl_frustum* frustum, const vector4& sphere)
{
    return frustum_sphere_outside_radius(frustum, {sphere.x, sphere.y, sphere.z}, sphere.w);
}

bool frustum_sphere_outside_radius(const rl_frustum* frustum, const vector3& centre, float radius)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 r = _mm_set1_ps(radius);
    __m128 outside = zero;
    const int32_t groups = group_count(frustum);
    for (int32_t g = 0; g < groups; ++g) {
        const group_terms t = group_box(frustum, g, _mm_set1_ps(centre.x), _mm_set1_ps(centre.y), _mm_set1_ps(centre.z),
                                        zero, zero, zero);
        outside = _mm_or_ps(outside, _mm_cmpgt_ps(t.distance, r));
    }
    return _mm_movemask_ps(outside) != 0;
}

bool frustum_box_inside(const rl_frustum* frustum, const vector3& min, const vector3& max)
{
    const vector3 half = (max - min) * 0.5f;
    return (frustum_box_classify(frustum, min + half, half) & RL_FRUSTUM_BOX_INSIDE) != 0;
}

bool frustum_box_outside(const rl_frustum* frustum, const vector3& min, const vector3& max)
{
    const vector3 half = (max - min) * 0.5f;
    return (frustum_box_classify(frustum, min + half, half) & RL_FRUSTUM_BOX_OUTSIDE) != 0;
}

uint32_t frustum_box_classify(const rl_frustum* frustum, const vector3& centre, const vector3& half_extents)
{
    const __m128 cx = _mm_set1_ps(centre.x);
    const __m128 cy = _mm_set1_ps(centre.y);
    const __m128 cz = _mm_set1_ps(centre.z);
    const __m128 hx = _mm_set1_ps(half_extents.x);
    const __m128 hy = _mm_set1_ps(half_extents.y);
    const __m128 hz = _mm_set1_ps(half_extents.z);
    const __m128 zero = _mm_setzero_ps();
    int not_inside = 0;
    int outside = 0;
    const int32_t groups = group_count(frustum);
    for (int32_t g = 0; g < groups; ++g) {
        const group_terms t = group_box(frustum, g, cx, cy, cz, hx, hy, hz);
        not_inside |= _mm_movemask_ps(_mm_cmpgt_ps(_mm_add_ps(t.distance, t.radius), zero));
        outside |= _mm_movemask_ps(_mm_cmpge_ps(_mm_sub_ps(t.distance, t.radius), zero));
    }
    return (not_inside == 0 ? RL_FRUSTUM_BOX_INSIDE : 0) | (outside != 0 ? RL_FRUSTUM_BOX_OUTSIDE : 0);
}

bool frustum_box_fully_inside(const rl_frustum* frustum, const vector3& centre, float radius,
                              const vector3& half_extents)
{
    const __m128 r = _mm_set1_ps(radius);
    const __m128 zero = _mm_setzero_ps();
    __m128 reaches_out = zero;
    const int32_t groups = group_count(frustum);
    for (int32_t g = 0; g < groups; ++g) {
        const group_terms t =
            group_box(frustum, g, _mm_set1_ps(centre.x), _mm_set1_ps(centre.y), _mm_set1_ps(centre.z),
                      _mm_set1_ps(half_extents.x), _mm_set1_ps(half_extents.y), _mm_set1_ps(half_extents.z));
        reaches_out = _mm_or_ps(reaches_out, _mm_cmpgt_ps(_mm_add_ps(t.distance, _mm_min_ps(t.radius, r)), zero));
    }
    return _mm_movemask_ps(reaches_out) == 0;
}

bool frustum_box_culled(const rl_frustum* frustum, const vector3& centre, float radius, const vector3& half_extents)
{
    // No early exit: a branch per group on where a box lies costs more than
    // the group it would skip.
    const __m128 r = _mm_set1_ps(radius);
    __m128 outside = _mm_setzero_ps();
    const int32_t groups = group_count(frustum);
    for (int32_t g = 0; g < groups; ++g) {
        const group_terms t =
            group_box(frustum, g, _mm_set1_ps(centre.x), _mm_set1_ps(centre.y), _mm_set1_ps(centre.z),
                      _mm_set1_ps(half_extents.x), _mm_set1_ps(half_extents.y), _mm_set1_ps(half_extents.z));
        outside = _mm_or_ps(outside, _mm_cmpgt_ps(t.distance, _mm_min_ps(t.radius, r)));
    }
    return _mm_movemask_ps(outside) != 0;
}

bool frustum_bbox_inside(const rl_frustum* frustum, const bbox& box)
{
    return frustum_box_inside(frustum, box.min, box.max);
}

bool frustum_bbox_outside(const rl_frustum* frustum, const bbox& box)
{
    return frustum_box_outside(frustum, box.min, box.max);
}

bool frustum_transformed_box_test(const rl_frustum* frustum, const vector3& min, const vector3& max,
                                  const matrix43& placement)
{
    const int32_t count = list_count(frustum);
    const matrix33& o = placement.orient;
    for (int32_t i = 0; i < count; ++i) {
        const plane4 world = read_plane(frustum, i);
        // The plane in the box's space: the normal rotated back, the offset
        // moved by the placement's position.
        const plane4 local = {
            {vector3_dot(world.n, o.rvec), vector3_dot(world.n, o.uvec), vector3_dot(world.n, o.fvec)},
            world.d + vector3_dot(world.n, placement.pos)};
        const vector3 nearest = {local.n.x > 0.0f ? min.x : max.x, local.n.y > 0.0f ? min.y : max.y,
                                 local.n.z > 0.0f ? min.z : max.z};
        if (distance_to(local, nearest) >= 0.0f) {
            return true;
        }
    }
    return false;
}

uint32_t frustum_box_classify_reference(const rl_frustum* frustum, const vector3& centre, const vector3& half_extents)
{
    bool inside = true;
    bool outside = false;
    const int32_t count = list_count(frustum);
    for (int32_t i = 0; i < count; ++i) {
        const plane4 p = read_plane(frustum, i);
        const float d = distance_to(p, centre);
        const float r =
            std::fabs(p.n.x) * half_extents.x + std::fabs(p.n.y) * half_extents.y + std::fabs(p.n.z) * half_extents.z;
        inside = inside && d + r <= 0.0f;
        outside = outside || d - r >= 0.0f;
    }
    return (inside ? RL_FRUSTUM_BOX_INSIDE : 0) | (outside ? RL_FRUSTUM_BOX_OUTSIDE : 0);
}

bool frustum_box_culled_reference(const rl_frustum* frustum, const vector3& centre, float radius,
                                  const vector3& half_extents)
{
    const int32_t count = list_count(frustum);
    for (int32_t i = 0; i < count; ++i) {
        const plane4 p = read_plane(frustum, i);
        const float r =
            std::fabs(p.n.x) * half_extents.x + std::fabs(p.n.y) * half_extents.y + std::fabs(p.n.z) * half_extents.z;
        if (distance_to(p, centre) > (r < radius ? r : radius)) {
            return true;
        }
    }
    return false;
}
