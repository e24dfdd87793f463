#include "lib/render_lib/rl_render_to_texture_pass.h"

#include <cstring>

#include "lib/jolib/util/math/matrix.h"
#include "lib/jolib/util/math/plane.h"
#include "lib/render_lib/rl_batched_pass.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_generic_floating_decal_renderer.h"
#include "lib/render_lib/rl_generic_terrain_renderer.h"
#include "lib/render_lib/rl_generic_visibility_manager.h"
#include "lib/render_lib/rl_platform.h"
#include "lib/render_lib/rl_projection.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_renderer.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_shader_library.h"
#include "lib/render_lib/rl_skybox_renderable_instance.h"
#include "lib/render_lib/rl_state_data.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_state_values.h"
#include "lib/render_lib/rl_static_objects.h"

namespace {

// The render-state groups a pass saves, and the sky box's.
constexpr uint32_t k_rtt_pass_groups = 6;
constexpr uint32_t k_rtt_skybox_group = 128;
constexpr uint32_t k_rtt_color_write_mask = 29;
constexpr uint32_t k_rtt_write_rgb = 7;  // red, blue, green; no alpha
// Engine blend factors and cull codes.
constexpr uint32_t k_rtt_factor_zero = 0;
constexpr uint32_t k_rtt_factor_one = 1;
constexpr uint32_t k_rtt_blend_add = 0;
constexpr uint32_t k_rtt_cull_front = 4;
constexpr uint32_t k_rtt_cull_back = 3;
// The renderer's clear flags and the compositor's full-screen quad.
constexpr uint32_t k_rtt_clear_color = 0x1;
constexpr uint32_t k_rtt_clear_depth_stencil = 0x6;
constexpr int32_t k_rtt_full_screen_quad = 11;
// Engine constants of a face's directional light.
constexpr uint32_t k_rtt_light_direction = 8;
constexpr uint32_t k_rtt_light_color = 9;

void rtt_translation(matrix44* out, const vector3& offset)
{
    matrix44_from_orient_pos(out, matrix33_identity, offset);
}

// Points map p -> p - 2 (n.p + d) n: the mirror of the plane.
void rtt_reflection(matrix44* out, const plane& mirror)
{
    const vector3& n = mirror.normal;
    const float axes[3][3] = {{1.0f - 2.0f * n.x * n.x, -2.0f * n.x * n.y, -2.0f * n.x * n.z},
                              {-2.0f * n.y * n.x, 1.0f - 2.0f * n.y * n.y, -2.0f * n.y * n.z},
                              {-2.0f * n.z * n.x, -2.0f * n.z * n.y, 1.0f - 2.0f * n.z * n.z}};
    for (int i = 0; i < 3; ++i) {
        out->row[i] = _mm_set_ps(0.0f, axes[i][2], axes[i][1], axes[i][0]);
    }
    out->row[3] = _mm_set_ps(1.0f, -2.0f * mirror.d * n.z, -2.0f * mirror.d * n.y, -2.0f * mirror.d * n.x);
}

vector3 rtt_mirror_point(const plane& mirror, const vector3& p)
{
    return p - mirror.normal * (2.0f * (vector3_dot(mirror.normal, p) + mirror.d));
}

vector3 rtt_mirror_direction(const plane& mirror, const vector3& v)
{
    return v - mirror.normal * (2.0f * vector3_dot(mirror.normal, v));
}

vector3 rtt_render_origin()
{
    const rl_state_manager* const manager = rl_get_state_manager();
    return manager != nullptr ? manager->render_origin : vector3_zero;
}

bool rtt_face_in_range(int32_t face)
{
    return face >= 0 && face < RL_RTT_FACES;
}

// The far distance a face is drawn to.
float rtt_face_far(const rl_render_to_texture_pass* pass, int32_t face)
{
    return pass->face_far_override[face] ? pass->face_far[face]
                                         : (pass->camera != nullptr ? pass->camera->far_distance : 0.0f);
}

void rtt_draw_skybox(rl_render_to_texture_pass* pass)
{
    rl_skybox_renderable_instance* const skybox = pass->scene != nullptr ? pass->scene->skybox : nullptr;
    rl_state_manager* const manager = rl_get_state_manager();
    if (skybox == nullptr || manager == nullptr) {
        return;
    }
    skybox->flag_a = pass->skybox_flag_a;
    skybox->flag_b = pass->skybox_flag_b;
    rl_state_manager_push_states(manager, k_rtt_skybox_group, 0);
    rl_state_list colour_writes;
    rl_state_list_add(&colour_writes, k_rtt_color_write_mask, k_rtt_write_rgb);
    rl_state_manager_apply_state_data(manager, colour_writes);
    skybox->render(0);
    skybox->flag_a = true;
    skybox->flag_b = true;
    const rl_state_scope scope{k_rtt_skybox_group, 0};
    rl_state_scope_restore(&scope);
}

// Lights the face with the scene's current lighting when it is one
// directional light: its direction (towards the light) in view space, its
// colour, its ambient colour and the scene's second environment colour.
void rtt_set_face_lighting(const rl_render_to_texture_pass* pass, rl_state_manager* manager, const matrix44& view)
{
    const rl_scene* const scene = pass->scene;
    if (scene == nullptr) {
        return;
    }
    const rl_scene_lighting& lighting =
        scene->lighting_override != nullptr ? *scene->lighting_override : scene->default_lighting;
    if (lighting.kind != RL_SCENE_LIGHTING_DIRECTIONAL) {
        return;
    }
    const float d[3] = {-lighting.direction.x, -lighting.direction.y, -lighting.direction.z};
    float turned[4] = {};
    for (int row = 0; row < 3; ++row) {
        float values[4];
        _mm_storeu_ps(values, view.row[row]);
        for (int column = 0; column < 3; ++column) {
            turned[column] += d[row] * values[column];
        }
    }
    rl_state_manager_set_constant4(manager, k_rtt_light_direction, turned[0], turned[1], turned[2], 0.0f);
    const float* const c = lighting.color;
    rl_state_manager_set_constant4(manager, k_rtt_light_color, c[0], c[1], c[2], c[3]);
    manager->set_value_c(lighting.ambient);
    manager->set_value_d(scene->environment.color_b);
}

void rtt_apply_technique_override(const rl_render_to_texture_pass* pass)
{
    rl_shader_library* const library = rl_shader_library::instance();
    if (library != nullptr && pass->technique_override != -1) {
        rl_shader_library_set_pass_override_by_name(
            library, pass->technique_override,
            pass->technique_override_pass != nullptr ? pass->technique_override_pass : "");
    }
}

// Blends the face's overlay texture over it with the simple technique and
// the compositor's full-screen quad.
void rtt_blend_overlay(rl_render_to_texture_pass* pass, int32_t face)
{
    rl_state_manager* const manager = rl_get_state_manager();
    rl_shader_library* const library = rl_shader_library::instance();
    if (manager == nullptr) {
        return;
    }
    if (rl_simple_texture_technique == -1 && library != nullptr) {
        rl_simple_texture_technique = rl_shader_library_find_technique(library, "rl_simple_texture");
    }
    const float scale = pass->overlay_scale[face];
    const float color[4] = {scale * pass->base_color[0], scale * pass->base_color[1], scale * pass->base_color[2],
                            pass->overlay_opacity[face]};
    manager->set_base_color(color);
    if (rl_simple_texture_technique != -1 && library != nullptr) {
        rl_shader_library_set_technique(library, rl_simple_texture_technique, 0, 0);
    }
    const rl_platform& platform = rl_platform_get();
    rl_state_manager_set_ps_texture(manager, 0, platform.texture_view(pass->overlay_texture[face]));
    platform.draw_full_screen_quad(k_rtt_full_screen_quad);
    manager->set_base_color(pass->base_color);
}

}  // namespace

void rl_rtt_draw_floating_decals(uint32_t visibility_bits, int32_t)
{
    rl_floating_decal_renderer_draw(visibility_bits);
}

rl_render_to_texture_pass::rl_render_to_texture_pass()
{
    for (int32_t face = 0; face < RL_RTT_FACES; ++face) {
        color_targets[face] = RL_RTT_NO_TARGET;
        depth_targets[face] = RL_RTT_NO_TARGET;
        face_far[face] = 50.0f;
        overlay_texture[face] = -1;
        overlay_scale[face] = 1.0f;
    }
    rl_render_to_texture_pass_refresh_matrices(this);
}

rl_render_to_texture_pass::~rl_render_to_texture_pass()
{
    if (ring != nullptr) {
        rl_visibility_manager_remove_render_to_texture_pass(ring, this);
    }
}

void rl_render_to_texture_pass::draw_scene(rl_batched_pass* batched, uint32_t bits)
{
    if (batched != nullptr) {
        batched->draw(bits, true);
    }
}

void rl_render_to_texture_pass::set_targets(int32_t color, int32_t depth)
{
    set_face_targets(0, color, depth);
}

void rl_render_to_texture_pass::set_face_targets(int32_t face, int32_t color, int32_t depth)
{
    if (rtt_face_in_range(face)) {
        color_targets[face] = color;
        depth_targets[face] = depth;
    }
}

void rl_render_to_texture_pass::render(const rl_rtt_renderers& renderers)
{
    if (!enabled || (render_once && rendered_once)) {
        return;
    }
    rl_state_manager* const manager = rl_get_state_manager();
    rl_shader_library* const library = rl_shader_library::instance();
    if (manager == nullptr) {
        return;
    }
    const rl_rect saved_viewport = rl_state_manager_get_viewport_rect(manager);
    const rl_rect saved_scissor = rl_state_manager_get_scissor_rect(manager);
    const int32_t saved_forced = library != nullptr ? rl_shader_library_get_override_technique(library) : -1;
    int32_t saved_override_kind = -1;
    uint32_t saved_override_key = 0;
    if (library != nullptr) {
        rl_shader_library_get_pass_override(library, &saved_override_kind, &saved_override_key);
    }
    const auto restore_override = [&] {
        if (library != nullptr) {
            rl_shader_library_set_pass_override(library, saved_override_kind, saved_override_key);
        }
    };

    rl_state_manager_push_states(manager, k_rtt_pass_groups, 0);
    rl_state_list states;
    rl_state_list_add(&states, RL_RS_CULL_MODE, mode == RL_RTT_PLANAR_REFLECTION ? k_rtt_cull_front : k_rtt_cull_back);
    rl_state_list_add(&states, RL_RS_BLEND_ENABLE, 0);
    rl_state_list_add(&states, RL_RS_SOURCE_BLEND, k_rtt_factor_one);
    rl_state_list_add(&states, RL_RS_DEST_BLEND, k_rtt_factor_zero);
    rl_state_list_add(&states, RL_RS_BLEND_OP, k_rtt_blend_add);
    rl_state_list_add(&states, RL_RS_DEPTH_ENABLE, 1);
    rl_state_list_add(&states, RL_RS_DEPTH_WRITE, 1);
    rl_state_manager_apply_state_data(manager, states);
    if (manager->state_data != nullptr) {
        std::memcpy(saved_base_color, manager->state_data->base_color, sizeof saved_base_color);
    }
    manager->set_base_color(base_color);

    // Mode 2 with sub-mode 1 draws face 1 alone, with face 0's bits.
    const bool only_second = mode == RL_RTT_FROM_POSITION && sub_mode == 1;
    const int32_t faces = only_second ? 2 : rl_render_to_texture_pass_face_count(this);
    for (int32_t face = only_second ? 1 : 0; face < faces; ++face) {
        const uint32_t bits = visibility_bits[only_second ? 0 : face];
        if (!rl_render_to_texture_pass_set_face_camera(this, face)) {
            continue;
        }
        bind_face_targets(face);
        const bool first = face == (only_second ? 1 : 0);
        if (mode != RL_RTT_CUBE && (first || color_targets[face] != color_targets[face - 1])) {
            const uint32_t flags = (color_targets[face] != RL_RTT_NO_TARGET ? k_rtt_clear_color : 0) |
                                   (depth_targets[face] != RL_RTT_NO_TARGET ? k_rtt_clear_depth_stencil : 0);
            static constexpr float k_clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            if (flags != 0 && rl_renderer::instance() != nullptr) {
                rl_renderer::instance()->clear_targets(k_clear, flags, 1.0f, 0);
            }
        }
        // What runs after the face: in cube mode the sky box only; at the
        // last face of a target the sky box and the reflected lights.
        bool skybox_after = mode == RL_RTT_CUBE;
        bool reflected_after = false;
        const bool last_of_target = face + 1 >= faces || color_targets[face + 1] != color_targets[face];
        if (mode != RL_RTT_CUBE && last_of_target) {
            const int32_t ahead = face + 2 < RL_RTT_FACES ? color_targets[face + 2] : RL_RTT_NO_TARGET;
            if (mode != RL_RTT_FROM_POSITION || ahead == RL_RTT_NO_TARGET) {
                skybox_after = true;
                reflected_after = true;
            } else {
                rtt_apply_technique_override(this);
                rtt_draw_skybox(this);
                // With several GPUs the target may hold another GPU's frame.
                rl_renderer* const renderer = rl_renderer::instance();
                if (renderer != nullptr && renderer->get_gpu_count() > 1) {
                    clear_target(ahead);
                }
                finish_target(ahead);
                reflected_after = true;
            }
        }
        const bool no_scene = mode == RL_RTT_FROM_POSITION && sub_mode == 3;
        if (overlay_texture[face] == -1 || overlay_opacity[face] < 1.0f) {
            if (library != nullptr && forced_technique != -1) {
                rl_shader_library_set_override_technique(library, forced_technique);
            }
            rtt_apply_technique_override(this);
            if (renderers.clear_reflected_lights != nullptr) {
                renderers.clear_reflected_lights();
            }
            if (!no_scene) {
                if (draw_scene_flag) {
                    draw_scene(renderers.batched, bits);
                }
                if (draw_terrain && renderers.terrain != nullptr) {
                    renderers.terrain->draw(camera, bits);
                }
                if (draw_decals && renderers.draw_floating_decals != nullptr) {
                    renderers.draw_floating_decals(bits, 2);
                }
            }
            if (library != nullptr && forced_technique != -1) {
                rl_shader_library_set_override_technique(library, saved_forced);
            }
            if (mode == RL_RTT_CAMERA || mode == RL_RTT_PLANAR_REFLECTION) {
                restore_override();
            }
            if (skybox_after) {
                rtt_draw_skybox(this);
            }
            if (reflected_after && renderers.draw_reflected_lights != nullptr) {
                renderers.draw_reflected_lights();
            }
        }
        if (technique_override != -1) {
            restore_override();
        }
        if (overlay_texture[face] != -1 || overlay_opacity[face] > 0.0f) {
            rtt_blend_overlay(this, face);
        }
        finish_face(face);
    }

    const rl_state_scope scope{k_rtt_pass_groups, 0};
    rl_state_scope_restore(&scope);
    manager->set_base_color(saved_base_color);
    manager->set_viewport(saved_viewport);
    manager->set_scissor_rect(saved_scissor);
    rendered_once = true;
}

void rl_render_to_texture_pass_set_enabled(rl_render_to_texture_pass* pass, bool enabled)
{
    pass->enabled = enabled;
}

void rl_render_to_texture_pass_set_scene(rl_render_to_texture_pass* pass, rl_scene* scene)
{
    pass->scene = scene;
}

void rl_render_to_texture_pass_set_face_mask(rl_render_to_texture_pass* pass, int32_t face, uint32_t mask)
{
    if (rtt_face_in_range(face)) {
        pass->face_masks[face] = mask;
    }
}

uint32_t rl_render_to_texture_pass_get_face_mask(const rl_render_to_texture_pass* pass, int32_t face)
{
    return rtt_face_in_range(face) ? pass->face_masks[face] : 0;
}

int32_t rl_render_to_texture_pass_get_query_value(const rl_render_to_texture_pass* pass)
{
    return pass->extra_query_value;
}

void rl_render_to_texture_pass_set_technique_override(rl_render_to_texture_pass* pass, int32_t technique,
                                                      const char* pass_name)
{
    pass->technique_override = technique;
    pass->technique_override_pass = pass_name;
}

void rl_render_to_texture_pass_set_visibility_bits(rl_render_to_texture_pass* pass, int32_t face, uint32_t bits)
{
    if (rtt_face_in_range(face)) {
        pass->visibility_bits[face] = bits;
    }
}

void rl_render_to_texture_pass_set_cube(rl_render_to_texture_pass* pass, rl_camera* camera, const vector3& position)
{
    pass->mode = RL_RTT_CUBE;
    pass->camera = camera;
    pass->query_flag = false;
    for (bool& override_far : pass->face_far_override) {
        override_far = true;
    }
    pass->position = position;
    rl_render_to_texture_pass_refresh_matrices(pass);
}

int32_t rl_render_to_texture_pass_face_count(const rl_render_to_texture_pass* pass)
{
    switch (pass->mode) {
        case RL_RTT_CAMERA:
        case RL_RTT_PLANAR_REFLECTION: {
            int32_t count = 0;
            for (const int32_t target : pass->color_targets) {
                count += target != RL_RTT_NO_TARGET ? 1 : 0;
            }
            return count;
        }
        case RL_RTT_FROM_POSITION:
            return pass->sub_mode == 2 ? 2 : 1;
        case RL_RTT_CUBE:
            return RL_RTT_FACES;
        default:
            return 0;
    }
}

void rl_render_to_texture_pass_face_position(const rl_render_to_texture_pass* pass, int32_t face, vector3* position,
                                             float* far_distance)
{
    const bool own = pass->mode == RL_RTT_FROM_POSITION || pass->mode == RL_RTT_CUBE;
    *position = own || pass->camera == nullptr ? pass->position : pass->camera->transform.pos;
    *far_distance = rtt_face_in_range(face) ? pass->face_far[face] : 0.0f;
}

void rl_render_to_texture_pass_face_frustum(const rl_render_to_texture_pass* pass, int32_t face, rl_frustum* out)
{
    (void)face;
    if (pass->camera == nullptr) {
        frustum_init(out, RL_FRUSTUM_LIST_PLANES);
        return;
    }
    rl_frustum_copy(out, &pass->camera->frustum);
    if (pass->mode != RL_RTT_PLANAR_REFLECTION) {
        return;
    }
    const plane& mirror = pass->reflection_plane;
    for (int32_t i = 0; i < out->count && i < RL_FRUSTUM_LIST_PLANES; ++i) {
        float* const p = out->plane_at(i);
        const vector3 normal = {p[0], p[1], p[2]};
        const vector3 on_plane = normal * (-p[3] / vector3_length_squared(normal));
        plane mirrored;
        plane_from_normal_and_point(&mirrored, rtt_mirror_direction(mirror, normal),
                                    rtt_mirror_point(mirror, on_plane));
        frustum_set_plane(out, i, mirrored);
    }
    frustum_group_planes(out);
}

void rl_render_to_texture_pass_refresh_matrices(rl_render_to_texture_pass* pass)
{
    const vector3 origin = rtt_render_origin();
    const vector3 p = pass->mode == RL_RTT_CUBE ? pass->position - origin : vector3_zero;
    struct face_axes {
        vector3 forward;
        vector3 up;
    };
    static constexpr face_axes k_faces[RL_RTT_FACES] = {
        {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},  {{-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
        {{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f}}, {{0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}},
        {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}},  {{0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}},
    };
    for (int32_t face = 0; face < RL_RTT_FACES; ++face) {
        rl_look_at_view(&pass->face_views[face], p, p + k_faces[face].forward, k_faces[face].up);
    }
    matrix44 shift;
    rtt_translation(&shift, origin - pass->position);
    matrix44_multiply(shift, &pass->up_matrix, pass->face_views[2]);
    matrix44_multiply(shift, &pass->down_matrix, pass->face_views[3]);
}

bool rl_render_to_texture_pass_set_face_camera_matrices(rl_render_to_texture_pass* pass, int32_t face,
                                                        vector3* position, matrix44* view, matrix44* projection)
{
    rl_camera* const camera = pass->camera;
    if (!rtt_face_in_range(face) || camera == nullptr) {
        return false;
    }
    rl_render_to_texture_pass_refresh_matrices(pass);
    const float far_distance = rtt_face_far(pass, face);
    if (pass->face_far_override[face]) {
        const float saved_far = camera->far_distance;
        camera->far_distance = far_distance;
        rl_camera_update_matrices(camera);
        camera->far_distance = saved_far;
    }
    const vector3 origin = rtt_render_origin();
    switch (pass->mode) {
        case RL_RTT_PLANAR_REFLECTION: {
            *position = camera->transform.pos - origin;
            plane moved = pass->reflection_plane;
            moved.d += vector3_dot(moved.normal, origin);
            matrix44 reflection;
            rtt_reflection(&reflection, moved);
            matrix44_multiply(reflection, view, camera->view);
            *projection = camera->projection;
            return true;
        }
        case RL_RTT_FROM_POSITION:
            *position = pass->position - origin;
            *view = rl_identity_matrix44;
            *projection = camera->projection;
            return true;
        case RL_RTT_CUBE: {
            // A face that ends before the near plane has no depth range.
            const float near_distance = camera->near_distance;
            if (!(far_distance > near_distance)) {
                return false;
            }
            *position = pass->position - origin;
            *view = pass->face_views[face];
            const float q = far_distance / (far_distance - near_distance);
            projection->row[0] = _mm_set_ps(0.0f, 0.0f, 0.0f, 1.0f);
            projection->row[1] = _mm_set_ps(0.0f, 0.0f, 1.0f, 0.0f);
            projection->row[2] = _mm_set_ps(1.0f, q, 0.0f, 0.0f);
            projection->row[3] = _mm_set_ps(0.0f, -q * near_distance, 0.0f, 0.0f);
            return true;
        }
        default:
            *position = camera->transform.pos - origin;
            *view = camera->view;
            *projection = camera->projection;
            return true;
    }
}

bool rl_render_to_texture_pass_set_face_camera(rl_render_to_texture_pass* pass, int32_t face)
{
    vector3 position;
    matrix44 view;
    matrix44 projection;
    if (!rl_render_to_texture_pass_set_face_camera_matrices(pass, face, &position, &view, &projection)) {
        return false;
    }
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager != nullptr) {
        manager->set_camera(view, projection);
        manager->set_camera_offset(position);
        rtt_set_face_lighting(pass, manager, view);
    }
    return true;
}

void rl_state_scope_restore(const rl_state_scope* scope)
{
    rl_state_manager* const manager = rl_get_state_manager();
    if (manager != nullptr && scope != nullptr) {
        rl_state_manager_pop_states(manager, scope->mask, scope->value);
    }
}

void rl_frustum_copy_from(rl_frustum* target, const rl_frustum* source)
{
    std::memset(target->storage, 0, sizeof(float) * 4 * RL_FRUSTUM_LIST_PLANES);
    target->count = 0;
    target->dirty = 1;
    target->capacity = RL_FRUSTUM_LIST_PLANES;
    const int32_t count = source->count < RL_FRUSTUM_LIST_PLANES ? source->count : RL_FRUSTUM_LIST_PLANES;
    std::memcpy(target->storage, source->storage, sizeof(float) * 4 * size_t(count > 0 ? count : 0));
    target->count = source->count;
    frustum_group_planes(target);
}

void rl_frustum_copy(rl_frustum* target, const rl_frustum* source)
{
    std::memcpy(target->storage, source->storage, sizeof target->storage);
    target->count = source->count;
    target->capacity = source->capacity;
    target->dirty = source->dirty;
    target->apex = source->apex;
}
