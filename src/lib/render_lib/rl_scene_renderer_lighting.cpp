// Per-draw lighting of the scene renderer: the forward lights that reach a
// box and the cube maps of an entity, uploaded as engine constants.
#include <cmath>
#include <cstring>

#include "lib/jolib/util/math/bbox.h"
#include "lib/jolib/util/math/matrix.h"
#include "lib/render_lib/rl_cubemap.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_scene_renderer.h"
#include "lib/render_lib/rl_state_manager.h"

namespace {

constexpr uint32_t k_selection_constant = 83;
constexpr uint32_t k_point_constant = 84;
constexpr uint32_t k_spot_constant = 85;
constexpr uint32_t k_cubemap_box_constant = 68;
constexpr uint32_t k_cubemap_param_constant = 72;
constexpr uint32_t k_cubemap_values_constant = 80;
constexpr uint32_t k_cubemap_slot_constant = 82;
constexpr int32_t k_cubemaps_per_draw = 4;

vector3 point_position(const rl_forward_light& l)
{
    return {l.m[0][0], l.m[1][0], l.m[2][0]};
}

// Selects up to eight qualifying records, nearest first, by swapping each
// into the next place at the front; the table keeps its new order.
int32_t select_nearest(rl_forward_light* table, int32_t count, float* d, bool* ok)
{
    int32_t selected = 0;
    for (; selected < RL_FORWARD_LIGHTS_SELECTED && selected < count; ++selected) {
        int32_t best = -1;
        for (int32_t j = selected; j < count; ++j) {
            if (ok[j] && (best < 0 || d[j] < d[best])) {
                best = j;
            }
        }
        if (best < 0) {
            break;
        }
        std::swap(table[selected], table[best]);
        std::swap(d[selected], d[best]);
        std::swap(ok[selected], ok[best]);
    }
    return selected;
}

// Whether the cosine between the direction and (to / |to|) exceeds the
// threshold, without a square root.
bool inside_cone(const vector3& direction, const vector3& to, float threshold)
{
    const float dot = direction.x * to.x + direction.y * to.y + direction.z * to.z;
    const float length2 = to.x * to.x + to.y * to.y + to.z * to.z;
    if (length2 <= 0.0f) {
        return false;
    }
    const float bound = threshold * threshold * length2;
    if (threshold >= 0.0f) {
        return dot > 0.0f && dot * dot > bound;
    }
    return dot >= 0.0f || dot * dot < bound;
}

void upload_lights(rl_state_manager* manager, uint32_t id, const rl_forward_light* table)
{
    if (manager != nullptr) {
        rl_set_shader_constant_by_id(manager, id, table);
    }
}

}  // namespace

int32_t rl_scene_renderer_forward_light_count(const rl_scene_renderer* renderer)
{
    return renderer->point_light_count + renderer->spot_light_count;
}

void rl_scene_renderer_setup_forward_lights(rl_scene_renderer* r, const vector3& box_min, const vector3& box_max)
{
    const vector3 origin = r->scene != nullptr ? r->scene->render_origin : vector3{0.0f, 0.0f, 0.0f};
    vector3 corners[8];
    for (int32_t c = 0; c < 8; ++c) {
        corners[c] = {(c & 1) ? box_max.x : box_min.x, (c & 2) ? box_max.y : box_min.y,
                      (c & 4) ? box_max.z : box_min.z};
    }
    float d[RL_FORWARD_LIGHTS];
    bool ok[RL_FORWARD_LIGHTS];
    const int32_t points = r->point_light_count < RL_FORWARD_LIGHTS ? r->point_light_count : RL_FORWARD_LIGHTS;
    for (int32_t i = 0; i < points; ++i) {
        const rl_forward_light& l = r->point_lights[i];
        d[i] = bbox_distance_squared(box_min, box_max, point_position(l) + origin);
        ok[i] = d[i] < l.m[1][1] * l.m[1][1];
    }
    r->selected_points = select_nearest(r->point_lights, points, d, ok);

    const int32_t spots = r->spot_light_count < RL_FORWARD_LIGHTS ? r->spot_light_count : RL_FORWARD_LIGHTS;
    for (int32_t i = 0; i < spots; ++i) {
        const rl_forward_light& l = r->spot_lights[i];
        const vector3 position = point_position(l) + origin;
        d[i] = bbox_distance_squared(box_min, box_max, position);
        ok[i] = false;
        if (d[i] < l.m[3][3] * l.m[3][3]) {
            const vector3 direction = {l.m[0][1], l.m[1][1], l.m[2][1]};
            for (int32_t c = 0; c < 8 && !ok[i]; ++c) {
                ok[i] = inside_cone(direction, corners[c] - position, l.m[1][3]);
            }
        }
    }
    r->selected_spots = select_nearest(r->spot_lights, spots, d, ok);

    rl_state_manager* const manager = rl_get_state_manager();
    upload_lights(manager, k_point_constant, r->point_lights);
    upload_lights(manager, k_spot_constant, r->spot_lights);
    if (manager != nullptr) {
        const float n = float(rl_scene_renderer_forward_light_count(r));
        rl_state_manager_set_constant4(manager, k_selection_constant, n, float(r->selected_points),
                                       float(r->selected_spots), n);
    }
}

void rl_scene_renderer_cubemap_params(const rl_cubemap* cubemap, float first[4], float second[4])
{
    if (cubemap == nullptr) {
        const float none_first[4] = {10000.0f, 10000.0f, 10000.0f, 0.0f};
        std::memcpy(first, none_first, sizeof(none_first));
        std::memset(second, 0, sizeof(float) * 4);
        return;
    }
    const float s = cubemap->scale > 0.0f ? cubemap->scale : 1.0f;
    const float defaults[3] = {1.0f, 4.0f, 4.0f};
    float f[3];
    for (int32_t i = 0; i < 3; ++i) {
        f[i] = cubemap->fades[i] > 0.0f ? cubemap->fades[i] : defaults[i];
    }
    const vector3& h = cubemap->half_sizes;
    first[0] = f[0] / (s * h.x);
    first[1] = f[1] / (s * h.y);
    first[2] = f[2] / (s * h.y);
    first[3] = f[0] / (s * h.z);
    second[0] = s * h.x;
    second[1] = s * h.y;
    second[2] = s * h.z;
    second[3] = 4.0f;
}

void rl_scene_renderer_cubemap_constants(const rl_cubemap* cubemap, int32_t index, const vector3& origin, matrix44* out)
{
    if (cubemap == nullptr) {
        std::memset(static_cast<void*>(out), 0, sizeof(matrix44));
        return;
    }
    if (index == -1) {
        rl_cubemap_box_matrix(cubemap, origin, out);
        matrix44_invert(out);
        return;
    }
    const matrix44* const stored = rl_cubemap_stored_transform(index);
    if (stored != nullptr) {
        *out = *stored;
    } else {
        std::memset(static_cast<void*>(out), 0, sizeof(matrix44));
    }
}

void rl_scene_renderer_setup_cubemaps(rl_scene_renderer* r, rl_scene_entity* entity)
{
    if ((entity->flags & RL_ENTITY_BOUNDS_STALE) != 0) {
        rl_scene_entity_update_world_bounds(entity);
    }
    const vector3 lo = entity->world_center - entity->world_half_extents;
    const vector3 hi = entity->world_center + entity->world_half_extents;
    rl_cubemap* chosen[k_cubemaps_per_draw] = {};
    int32_t indices[k_cubemaps_per_draw] = {};
    float slots[k_cubemaps_per_draw] = {};
    int32_t taken = 0;
    for (int32_t i = rl_cubemap_registered_count() - 1; i >= 0 && taken < k_cubemaps_per_draw; --i) {
        rl_cubemap* const c = rl_cubemap_registered(i);
        const float s = c->scale > 0.0f ? c->scale : 1.0f;
        const vector3 h = c->half_sizes * s;
        const vector3 p = c->transform.pos;
        const bool overlaps = p.x - h.x < hi.x && p.x + h.x > lo.x && p.y - h.y < hi.y && p.y + h.y > lo.y &&
                              p.z - h.z < hi.z && p.z + h.z > lo.z;
        if ((c->cubemap_flags & RL_CUBEMAP_GLOBAL) != 0 || overlaps) {
            chosen[taken] = c;
            indices[taken] = i;
            slots[taken] = float(r->cubemap_slot(i + 1, k_cubemaps_per_draw, c));
            ++taken;
        }
    }
    for (; taken < k_cubemaps_per_draw; ++taken) {
        chosen[taken] = rl_get_cubemap();
        indices[taken] = -1;
        slots[taken] = float(r->cubemap_slot(0, k_cubemaps_per_draw, chosen[taken]));
    }
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager == nullptr) {
        return;
    }
    const vector3 origin = r->scene != nullptr ? r->scene->render_origin : vector3{0.0f, 0.0f, 0.0f};
    for (int32_t k = 0; k < k_cubemaps_per_draw; ++k) {
        matrix44 box;
        rl_scene_renderer_cubemap_constants(chosen[k], indices[k], origin, &box);
        rl_set_shader_constant_by_id(manager, k_cubemap_box_constant + uint32_t(k), &box);
        float params[2][4];
        rl_scene_renderer_cubemap_params(chosen[k], params[0], params[1]);
        rl_set_shader_constant_by_id(manager, k_cubemap_param_constant + uint32_t(k), params[0]);
        rl_set_shader_constant_by_id(manager, k_cubemap_param_constant + k_cubemaps_per_draw + uint32_t(k), params[1]);
    }
    rl_state_manager_set_constant4(manager, k_cubemap_slot_constant, slots[0], slots[1], slots[2], slots[3]);
    rl_state_manager_set_constant4(manager, k_cubemap_values_constant, 0.0f, 0.0f, r->cubemap_values[0],
                                   r->cubemap_values[1]);
}
