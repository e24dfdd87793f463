#include "lib/render_lib/rl_camera.h"

#include <cmath>
#include <new>

#include "lib/render_lib/rl_matrix.h"
#include "lib/render_lib/rl_memory.h"
#include "lib/render_lib/rl_projection.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_taa.h"
#include "lib/render_lib/rl_window_context.h"

namespace {

constexpr float k_degrees_to_radians = k_pi / 180.0f;
constexpr int32_t k_camera_frustum_capacity = 6;

rl_camera_settings g_settings;

// Jitter samples in eighths of a pixel.
struct sample {
    int8_t u;
    int8_t t;
};
constexpr sample k_pattern_1[] = {{-4, 4}, {4, -4}};
constexpr sample k_pattern_2[] = {{-2, -6}, {6, -2}, {-6, 2}, {2, 6}};
constexpr sample k_pattern_3[] = {{1, -3}, {-1, 3}, {5, 1}, {-3, -5}, {-5, 5}, {-7, -1}, {3, 7}, {7, -7}};

const rl_window_context* window_context()
{
    const rl_state_manager* const manager = rl_get_state_manager();
    return manager != nullptr ? manager->window_context : nullptr;
}

float aspect_ratio(bool divide)
{
    const rl_window_context* const context = window_context();
    if (context == nullptr) {
        return 1.0f;
    }
    return divide && context->following_value != 0.0f ? context->aspect_ratio / context->following_value
                                                      : context->aspect_ratio;
}

// The jitter offsets (jx, jy) of this frame, 0 when none applies.
void jitter(const rl_camera* camera, float* jx, float* jy)
{
    *jx = 0.0f;
    *jy = 0.0f;
    const rl_window_context* const context = window_context();
    if (!rl_taa_jitter_enabled() || g_settings.pipeline_override != -1 || context == nullptr) {
        return;
    }
    const sample* samples = nullptr;
    int32_t count = 0;
    switch (g_settings.jitter_pattern) {
        case 1:
            samples = k_pattern_1;
            count = 2;
            break;
        case 2:
            samples = k_pattern_2;
            count = 4;
            break;
        case 3:
            samples = k_pattern_3;
            count = 8;
            break;
        default:
            return;
    }
    const int32_t index = ((camera->frame_count % count) + count) % count;
    *jx = g_settings.jitter_scale * float(samples[index].u) / 8.0f / float(context->width);
    *jy = g_settings.jitter_scale * float(samples[index].t) / 8.0f / float(context->height);
}

// Depth scale of the perspective projection; 1 when near and far meet.
float depth_scale(float near_distance, float far_distance)
{
    return far_distance != near_distance ? far_distance / (far_distance - near_distance) : 1.0f;
}

void rebuild(rl_camera* camera, const vector3& origin)
{
    rl_view_from_transform(camera->transform, &camera->view, origin);
    const float n = camera->near_distance;
    const float f = camera->far_distance;
    const matrix33& orient = camera->transform.orient;
    const vector3& pos = camera->transform.pos;
    if (camera->orthographic) {
        const float b = camera->fov * aspect_ratio(camera->divide_aspect != 0);
        const float depth = f != n ? 1.0f / (f - n) : 1.0f;
        camera->projection =
            rl_matrix44(1.0f / b, 0, 0, 0, 0, 1.0f / camera->fov, 0, 0, 0, 0, depth, 0, 0, 0, -n * depth, 1);
        frustum_build_orthographic(&camera->frustum, pos, orient, b, camera->fov, n, f);
        frustum_build_orthographic(&camera->frustum_b, pos, orient, b, camera->fov, n, camera->far_b);
    } else {
        rl_view_from_transform({camera->previous_orientation, camera->previous_position}, &camera->previous_view,
                               origin);
        const float v = camera->fov * k_degrees_to_radians;
        const float h = rl_horizontal_fov(camera->fov, camera->divide_aspect != 0) * k_degrees_to_radians;
        const float q = depth_scale(n, f);
        float jx = 0.0f;
        float jy = 0.0f;
        jitter(camera, &jx, &jy);
        camera->projection = rl_matrix44(1.0f / std::tan(h * 0.5f), 0, 0, 0, 0, 1.0f / std::tan(v * 0.5f), 0, 0, jx, jy,
                                         q, 1, 0, 0, -q * n, 0);
        frustum_build(&camera->frustum, pos, orient, camera->projection, n, f);
        frustum_build(&camera->frustum_b, pos, orient, camera->projection, n, camera->far_b);
    }
    if (rl_renderer_tiled_projection()) {
        int32_t nx = 0;
        int32_t ny = 0;
        int32_t ix = 0;
        int32_t iy = 0;
        rl_renderer_tile_count(&nx, &ny);
        rl_renderer_tile_index(&ix, &iy);
        rl_set(&camera->projection, 0, 0, rl_get(camera->projection, 0, 0) * float(nx));
        rl_set(&camera->projection, 1, 1, rl_get(camera->projection, 1, 1) * float(ny));
        rl_set(&camera->projection, 2, 0, float(nx - 1 - 2 * ix));
        rl_set(&camera->projection, 2, 1, -float(ny - 1 - 2 * iy));
    }
}

void hand_over(rl_camera* camera, rl_state_manager* manager)
{
    manager->set_previous_camera(camera->previous_view, camera->previous_projection);
    manager->set_camera(camera->view, camera->projection);
    manager->set_camera_offset(camera->transform.pos - manager->render_origin);
}

vector3 render_origin()
{
    const rl_state_manager* const manager = rl_get_state_manager();
    return manager != nullptr ? manager->render_origin : vector3_zero;
}

}  // namespace

rl_camera_settings& rl_camera_get_settings()
{
    return g_settings;
}

rl_camera::rl_camera()
    : projection(rl_matrix44_identity),
      previous_projection(rl_matrix44_identity),
      view(rl_matrix44_identity),
      previous_view(rl_matrix44_identity)
{
    frustum_init(&frustum, k_camera_frustum_capacity);
    frustum_init(&frustum_b, k_camera_frustum_capacity);
}

void rl_camera::release()
{
    rl_destroy_and_free(this);
}

rl_camera* rl_camera_create()
{
    void* const memory = rl_alloc_aligned(sizeof(rl_camera), 16);
    return memory != nullptr ? new (memory) rl_camera() : nullptr;
}

void rl_camera_update_matrices(rl_camera* camera)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager != nullptr) {
        manager->camera = camera;
    }
    const vector3 origin = render_origin();
    rebuild(camera, origin);
    const float cut = g_settings.cut_distance;
    const vector3 moved = camera->transform.pos - camera->previous_position;
    if (camera->force_update || vector3_length_squared(moved) >= cut * cut) {
        rl_camera_store_previous(camera);
        rebuild(camera, origin);
    }
    if (manager != nullptr) {
        hand_over(camera, manager);
    }
}

void rl_camera_end_frame(rl_camera* camera)
{
    ++camera->frame_count;
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager != nullptr && manager->camera == camera) {
        manager->camera = nullptr;
    }
}

void rl_camera_store_previous(rl_camera* camera)
{
    camera->previous_orientation = camera->transform.orient;
    camera->previous_position = camera->transform.pos;
    camera->previous_projection = camera->projection;
    if (!camera->orthographic) {
        rl_set(&camera->previous_projection, 2, 0, 0.0f);
        rl_set(&camera->previous_projection, 2, 1, 0.0f);
    }
    camera->previous_view = camera->view;
}

void rl_camera_update_current(rl_camera* camera)
{
    rebuild(camera, render_origin());
}

void rl_camera_get_fov(const rl_camera* camera, float* horizontal, float* vertical)
{
    *vertical = camera->fov;
    *horizontal = camera->orthographic ? aspect_ratio(camera->divide_aspect != 0) * camera->fov
                                       : rl_horizontal_fov(camera->fov, camera->divide_aspect != 0);
}

float rl_horizontal_fov(float vertical_degrees, bool divide)
{
    return 2.0f * std::atan(std::tan(vertical_degrees * k_degrees_to_radians * 0.5f) * aspect_ratio(divide)) /
           k_degrees_to_radians;
}
