#include "lib/render_lib/rl_vegetation.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "lib/jolib/util/math/bbox.h"
#include "lib/jolib/util/memory/heap.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_generic_clone_mesh_instance.h"
#include "lib/render_lib/rl_material_map.h"
#include "lib/render_lib/rl_mesh.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_tree_instance.h"

namespace {

constexpr float k_row_scale = 1.0f / 8192.0f;       // 2^-13
constexpr float k_position_scale = 1.0f / 1024.0f;  // 2^-10
constexpr float k_window_step = 2.0f / 255.0f;
constexpr float k_window_top = 253.0f / 255.0f;
constexpr float k_direction_floor = 0.0000001f;

const rl_clone_lod g_shared_lod = {0.0f, 0.0f, 50.0f, 52.0f};
rl_clone_scales g_scales;

uint32_t tint_channel(float t)
{
    return uint32_t(int32_t(t * 255.0f + 0.5f)) & 0xFFu;
}

void decode_record(const rl_clone_compressed_record& in, rl_clone_record* out)
{
    for (int32_t row = 0; row < 3; ++row) {
        for (int32_t col = 0; col < 3; ++col) {
            out->rows[row][col] = float(in.values[row * 4 + col]) * k_row_scale;
        }
    }
    for (int32_t i = 0; i < 3; ++i) {
        out->position[i] = float(in.values[12 + i]) * k_position_scale;
    }
    out->zero = 0.0f;
    const uint32_t red = tint_channel(float(in.values[3]) * k_row_scale);
    const uint32_t green = tint_channel(float(in.values[7]) * k_row_scale);
    const uint32_t blue = tint_channel(float(in.values[11]) * k_row_scale);
    out->color = 0xFF000000u | red << 16 | green << 8 | blue;
}

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// An equal pair opens by 2/255: upwards unless that would pass 253/255.
void widen(float* start, float* end)
{
    if (*start == *end) {
        if (*end < k_window_top) {
            *end += k_window_step;
        } else {
            *start -= k_window_step;
        }
    }
}

float draw_limit(const rl_clone_mesh_instance* instance)
{
    const rl_clone_lod& last = instance->lods[instance->lod_count - 1];
    const float scaled = g_scales.distance * last.fade_out_end * g_scales.last_lod_multiplier;
    return scaled < instance->far_limit_end ? scaled : instance->far_limit_end;
}

}  // namespace

const rl_clone_lod& rl_clone_shared_lod()
{
    return g_shared_lod;
}

bool rl_clone_instance_build_set(rl_clone_mesh_instance* instance, rl_mesh* mesh, const rl_material_map* map,
                                 const rl_clone_compressed_record* records, int32_t n)
{
    if (instance == nullptr || mesh == nullptr || map == nullptr || records == nullptr || n <= 0) {
        return false;
    }
    if (uint64_t(n) > std::numeric_limits<uint64_t>::max() / sizeof(rl_clone_record)) {
        return false;
    }
    instance->mesh = mesh;
    instance->material_map = map;
    instance->lod_count = 1;
    instance->lods = &g_shared_lod;
    vector3 mesh_min;
    vector3 mesh_max;
    rl_mesh_local_box(mesh, 0, &mesh_min, &mesh_max);
    heap_free_locked(instance->records);
    instance->records = static_cast<rl_clone_record*>(heap_alloc_locked(uint64_t(n) * sizeof(rl_clone_record), 16));
    if (instance->records == nullptr) {
        instance->record_count = 0;
        return false;
    }
    instance->record_count = n;
    vector3 set_min = {0.0f, 0.0f, 0.0f};
    vector3 set_max = {0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < n; ++i) {
        rl_clone_record* const out = &instance->records[i];
        decode_record(records[i], out);
        const matrix33 m = {{out->rows[0][0], out->rows[0][1], out->rows[0][2]},
                            {out->rows[1][0], out->rows[1][1], out->rows[1][2]},
                            {out->rows[2][0], out->rows[2][1], out->rows[2][2]}};
        vector3 lo;
        vector3 hi;
        bbox_transform_to_world(&lo, &hi, m, {out->position[0], out->position[1], out->position[2]}, mesh_min,
                                mesh_max);
        if (i == 0) {
            set_min = lo;
            set_max = hi;
        } else {
            bbox_add_bbox(&set_min, &set_max, lo, hi);
        }
    }
    instance->transform = rl_identity_transform;
    instance->local_center = (set_min + set_max) * 0.5f;
    instance->local_half_extents = (set_max - set_min) * 0.5f;
    instance->local_radius = vector3_length(instance->local_half_extents);
    rl_scene_entity_bounds_changed(instance);
    instance->set_material_map(map);
    return true;
}

void rl_clone_instance_fade_window(rl_clone_mesh_instance* instance, int32_t)
{
    if (instance->lod_count == 0 || instance->lods == nullptr) {
        return;
    }
    const rl_clone_lod& first = instance->lods[0];
    const rl_clone_lod& last = instance->lods[instance->lod_count - 1];
    const float out_scale = g_scales.distance * g_scales.last_lod_multiplier;
    float w[4] = {first.fade_in_start * g_scales.fade_in, first.fade_in_end * g_scales.fade_in,
                  std::fmin(last.fade_out_start * out_scale, instance->far_limit_start),
                  std::fmin(last.fade_out_end * out_scale, instance->far_limit_end)};
    for (float& v : w) {
        v = clamp01(v / 255.0f);
    }
    widen(&w[0], &w[1]);
    widen(&w[2], &w[3]);
    std::memcpy(instance->fade_window, w, sizeof(w));
}

bool rl_clone_instance_draw_test(rl_clone_mesh_instance* instance, int32_t* first_lod, int32_t* last_lod)
{
    *first_lod = 0;
    *last_lod = 0;
    const rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr || manager->camera == nullptr || instance->lod_count == 0 || instance->lods == nullptr) {
        return true;
    }
    if ((instance->flags & RL_ENTITY_BOUNDS_STALE) != 0) {
        rl_scene_entity_update_world_bounds(instance);
    }
    float near_distance = 0.0f;
    float far_distance = 0.0f;
    rl_box_distances_squared(&near_distance, &far_distance, instance->world_center - instance->world_half_extents,
                             instance->world_center + instance->world_half_extents, manager->camera->transform.pos);
    const float limit = draw_limit(instance);
    return near_distance < limit * limit;
}

void rl_box_distances_squared(float* near_distance, float* far_distance, const vector3& box_min, const vector3& box_max,
                              const vector3& point)
{
    const vector3 centre = (box_min + box_max) * 0.5f;
    vector3 d = point - centre;
    const float length = vector3_length(d);
    if (!(length >= k_direction_floor) || !std::isfinite(length)) {
        d = {1.0f, 0.0f, 0.0f};
    } else {
        d = d * (1.0f / length);
    }
    const vector3 near_corner = {d.x > 0.0f ? box_max.x : box_min.x, d.y > 0.0f ? box_max.y : box_min.y,
                                 d.z > 0.0f ? box_max.z : box_min.z};
    const vector3 far_corner = {d.x > 0.0f ? box_min.x : box_max.x, d.y > 0.0f ? box_min.y : box_max.y,
                                d.z > 0.0f ? box_min.z : box_max.z};
    const bool inside = point.x >= box_min.x && point.x <= box_max.x && point.y >= box_min.y && point.y <= box_max.y &&
                        point.z >= box_min.z && point.z <= box_max.z;
    const vector3 to_near = point - near_corner;
    const vector3 to_far = point - far_corner;
    *near_distance = inside ? 0.0f : to_near.x * to_near.x + to_near.y * to_near.y + to_near.z * to_near.z;
    *far_distance = to_far.x * to_far.x + to_far.y * to_far.y + to_far.z * to_far.z;
}

const rl_clone_scales& rl_clone_get_scales()
{
    return g_scales;
}

void rl_clone_set_fade_scales(float fade_in, float distance)
{
    g_scales.fade_in = fade_in;
    g_scales.distance = distance;
}

void rl_undergrowth_set_scales(float a, float b, float c)
{
    g_scales.undergrowth[0] = a;
    g_scales.undergrowth[1] = b;
    g_scales.undergrowth[2] = c;
}

void rl_tree_group_update_distances(rl_tree_group* group)
{
    if (group == nullptr || group->done != 0 || group->count <= 0 || group->enabled == 0) {
        return;
    }
    if (group->fixed_distance_on != 0) {
        for (int32_t i = 0; i < group->count; ++i) {
            group->members[i]->distance = group->fixed_distance;
        }
    }
    for (int32_t i = 0; i < group->count; ++i) {
        rl_tree_instance_frame_update(group->members[i]);
    }
    group->done = 1;
}
