#include "game/gamewide/game_view.h"

#include <cmath>

#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/vector.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_frustum.h"
#include "lib/render_lib/rl_matrix.h"
#include "lib/render_lib/rl_projection.h"

namespace {

constexpr float k_view_degrees = 3.14159265358979f / 180.0f;
constexpr float k_view_snap = 256.0f;
constexpr float k_view_tan_22_5 = 0.41421356f;
constexpr float k_view_in_front_depth = 10.0f;

struct game_view_state {
    bool built = false;
    vector3 origin{0.0f, 0.0f, 0.0f};
    matrix33 orientation = matrix33_identity;
    vector3 position{0.0f, 0.0f, 0.0f};  // world
    vector3 relative{0.0f, 0.0f, 0.0f};  // to the origin
    float fov_v = 45.0f;
    float fov_h = 45.0f;
    float near_distance = 0.15f;
    float far_distance = 8192.0f;
    // Projection rows: 1/tan(h/2), 1/tan(v/2), far/(far - near),
    // -near far/(far - near).
    float p00 = 1.0f;
    float p11 = 1.0f;
    float p22 = 1.0f;
    float p32 = 0.0f;
    float half_width = 640.0f;
    float half_height = 360.0f;
    matrix44 projection;
    matrix44 view;
    matrix44 view_projection;
    rl_frustum frustum;
    view_plane_set planes{};
    view_plane_groups grouped{};  // the planes as the box and sphere queries read them
};

game_view_state g_view;
uint32_t g_box_tests = 0;

// Camera space of a world point: right, up, forward distances from the
// camera.
vector3 game_view_camera_space(const vector3& point)
{
    const vector3 d = point - g_view.position;
    return {vector3_dot(d, g_view.orientation.rvec), vector3_dot(d, g_view.orientation.uvec),
            vector3_dot(d, g_view.orientation.fvec)};
}

}  // namespace

vector3 world_snap_256(const vector3& position)
{
    return {position.x - std::fmod(position.x, k_view_snap), position.y - std::fmod(position.y, k_view_snap),
            position.z - std::fmod(position.z, k_view_snap)};
}

void view_update(const rl_camera* camera, int32_t screen_width, int32_t screen_height)
{
    game_view_state& v = g_view;
    v.position = camera->transform.pos;
    v.orientation = camera->transform.orient;
    v.origin = world_snap_256(v.position);
    v.relative = v.position - v.origin;
    const float width = float(screen_width > 0 ? screen_width : 1);
    const float height = float(screen_height > 0 ? screen_height : 1);
    const float aspect = width / height;
    v.fov_v = camera->fov;
    v.fov_h = 2.0f * std::atan(std::tan(v.fov_v * k_view_degrees * 0.5f) * aspect) / k_view_degrees;
    v.near_distance = camera->near_distance;
    v.far_distance = camera->far_distance;
    v.p00 = 1.0f / std::tan(v.fov_h * k_view_degrees * 0.5f);
    v.p11 = 1.0f / std::tan(v.fov_v * k_view_degrees * 0.5f);
    const float depth = v.far_distance - v.near_distance;
    v.p22 = depth != 0.0f ? v.far_distance / depth : 1.0f;
    v.p32 = -v.near_distance * v.p22;
    v.projection = rl_matrix44(v.p00, 0, 0, 0, 0, v.p11, 0, 0, 0, 0, v.p22, 1, 0, 0, v.p32, 0);

    frustum_init(&v.frustum, RL_FRUSTUM_MAX_PLANES);
    frustum_build(&v.frustum, v.position, v.orientation, v.projection, v.near_distance, v.far_distance);
    v.planes.count = v.frustum.count < VIEW_PLANE_SET_PLANES ? v.frustum.count : VIEW_PLANE_SET_PLANES;
    for (int32_t i = 0; i < v.planes.count; ++i) {
        const float* const p = v.frustum.plane_at(i);
        v.planes.planes[i] = plane{{p[0], p[1], p[2]}, p[3]};
    }
    plane_set_group(v.planes, &v.grouped);

    rl_view_from_transform(matrix43{v.orientation, v.position}, &v.view, v.origin);
    matrix44_multiply(v.view, &v.view_projection, v.projection);
    v.half_width = width * 0.5f;
    v.half_height = height * 0.5f;
    v.built = true;
    camera_set_position(v.position);
}

vector3 view_get_origin()
{
    return g_view.origin;
}

float view_get_fov_horizontal()
{
    return g_view.fov_h;
}

float view_get_fov_vertical()
{
    return g_view.fov_v;
}

float camera_fov_scale()
{
    return std::tan(g_view.fov_h * k_view_degrees * 0.5f) / k_view_tan_22_5;
}

float camera_fov_scaled_distance(const vector3& point)
{
    return camera_distance(point) * camera_fov_scale();
}

bool view_box_in_planes(const vector3& box_min, const vector3& box_max, bool)
{
    ++g_box_tests;
    // No remote view exists: both sets are the main one.
    return !g_view.built || plane_groups_box_test(g_view.grouped, box_min, box_max);
}

bool view_box_in_any_view(const vector3& box_min, const vector3& box_max)
{
    return view_box_in_planes(box_min, box_max, true);
}

bool view_box_visible_with_occluders(const vector3& box_min, const vector3& box_max, const view_plane_set* planes,
                                     const view_plane_set* const* occluders, int32_t count)
{
    ++g_box_tests;
    if (planes != nullptr && !plane_set_box_test(*planes, box_min, box_max)) {
        return false;
    }
    for (int32_t i = 0; occluders != nullptr && i < count; ++i) {
        if (occluders[i] != nullptr && occluder_box_test(*occluders[i], box_min, box_max)) {
            return false;
        }
    }
    return true;
}

bool view_sphere_is_visible(const vector3& centre, float radius)
{
    return !g_view.built || plane_groups_sphere_test(g_view.grouped, centre, radius);
}

const rl_frustum* view_get_frustum()
{
    return g_view.built ? &g_view.frustum : nullptr;
}

const view_plane_set* view_get_plane_set()
{
    return g_view.built ? &g_view.planes : nullptr;
}

uint32_t view_box_test_count()
{
    return g_box_tests;
}

namespace {

// Clip coordinates of a world point: x, y, z and the undivided depth w.
vector4 game_view_clip(const vector3& point)
{
    const vector3 c = game_view_camera_space(point);
    return {c.x * g_view.p00, c.y * g_view.p11, c.z * g_view.p22 + g_view.p32, c.z};
}

vector3 game_view_screen(const vector4& clip)
{
    const float x = clip.x / clip.w;
    const float y = clip.y / clip.w;
    return {x * g_view.half_width + g_view.half_width, -y * g_view.half_height + g_view.half_height, clip.z / clip.w};
}

}  // namespace

bool view_project(const vector3& point, vector3* out)
{
    const vector4 clip = game_view_clip(point);
    if (clip.w == 0.0f) {
        return false;
    }
    const float x = clip.x / clip.w;
    const float y = clip.y / clip.w;
    const float z = clip.z / clip.w;
    *out = game_view_screen(clip);
    return x >= -1.0f && x <= 1.0f && y >= -1.0f && y <= 1.0f && z >= 0.0f && z <= 1.0f;
}

bool view_project_in_front(const vector3& point, vector3* out)
{
    const vector4 clip = game_view_clip(point);
    if (clip.w == 0.0f) {
        return false;
    }
    *out = game_view_screen(clip);
    return out->z <= k_view_in_front_depth && clip.z >= 0.0f;
}

void view_unproject(float screen_x, float screen_y, vector3* position, vector3* direction)
{
    const float x = (screen_x - g_view.half_width) / g_view.half_width;
    const float y = -(screen_y - g_view.half_height) / g_view.half_height;
    vector3 d = g_view.orientation.fvec + g_view.orientation.rvec * (x / g_view.p00) +
                g_view.orientation.uvec * (y / g_view.p11);
    vector3_normalize_safe(&d, d);
    *position = g_view.position;
    *direction = d;
}

namespace {

vector3 g_camera{0.0f, 0.0f, 0.0f};

}  // namespace

void camera_get_position(vector3* out)
{
    *out = g_camera;
}

float camera_distance(const vector3& point)
{
    return vector3_distance(g_camera, point);
}

float camera_distance_flat(const vector3& point)
{
    return vector3_distance_xz(g_camera, point);
}

void camera_set_position(const vector3& position)
{
    g_camera = position;
}

void view_project_frame() {}
