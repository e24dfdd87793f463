#include "game/gamewide/game_scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "game/camera/game_camera.h"
#include "game/effects/effects_render_hooks.h"
#include "game/gamewide/cutscene/cutscene.h"
#include "game/gamewide/game_state.h"
#include "game/gamewide/game_view.h"
#include "game/gamewide/graphics_device.h"
#include "game/gamewide/render_frame.h"
#include "game/gamewide/render_settings.h"
#include "game/objects/humans/human_render_hooks.h"
#include "game/time_of_day/tod_lighting.h"
#include "game/vehicle/vehicle_render_hooks.h"
#include "lib/jolib/bmpman/bmpman.h"
#include "lib/jolib/util/console/console.h"
#include "lib/jolib/util/time/clocks.h"
#include "lib/render_lib/rl_camera.h"
#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_render_context.h"
#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_scene_entity.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_scene_parameter_block.h"
#include "lib/render_lib/rl_state_manager.h"
#include "lib/render_lib/rl_visibility_group.h"

namespace {

constexpr float k_scene_far_default = 8192.0f;
constexpr float k_scene_pi = 3.14159265358979f;
constexpr uint32_t k_light_type_bits = 0x3C;
constexpr uint32_t k_light_wide_bits = 0x30;
constexpr uint32_t k_light_narrow_bits = 0x0C;
constexpr uint32_t k_light_wide_flag = 0x4000;
constexpr uint32_t k_light_shadow_flag = 0x100;
constexpr uint32_t k_light_inverse_flag = 0x2000;
constexpr uint32_t k_light_near_kinds = 0xC00;
constexpr uint32_t k_light_near_flag = 0x1;
constexpr float k_light_near_distance = 50.0f;
// Beyond this many steps the count saturates: a teleport to the far side of
// the world (or a wild coordinate) still changes it, without overflowing
// the conversion.
constexpr float k_lod_max_distance = 1.0e9f;

// A near-plane transition.
struct game_scene_near_transition {
    float from = GAME_SCENE_NEAR_FLOOR;
    float to = GAME_SCENE_NEAR_FLOOR;
    int32_t start_ms = 0;
    bool running = false;
};

// What game code sets for the next frame.
struct game_scene_params {
    float near_clip = GAME_SCENE_NEAR_FLOOR;
    bool near_smoothing = false;
    float near_current = GAME_SCENE_NEAR_FLOOR;
    game_scene_near_transition transition;
    float far_clip = k_scene_far_default;
    float brightness = 1.0f;
    vector3 tint = {1.0f, 1.0f, 1.0f};
    vector3 lod_focus = {0.0f, 0.0f, 0.0f};
    float lod_scale = 1.0f;
    int32_t grading_ids[RL_GRADING_LAYERS] = {-1, -1, -1, -1};
    float grading_weights[RL_GRADING_LAYERS] = {1.0f, 1.0f, 1.0f, 1.0f};
    vector4 tod_vectors[4] = {{}, {}, {}, {1.0f, 0.75f, 0.44f, 1.0f}};
    float tod_values[6] = {50.0f, 260.0f, 1.0f, 1.0f, -1000.0f, 3.0f};
    uint8_t tod_lock = 0;
    uint8_t tod_switches[3] = {};
    void* tod_object = nullptr;
    float tod_int_override = -1.0f;
    float tod_int_value = 0.0f;
    uint8_t cust_switch = 0;
    int32_t motion_blur_quality = 3;
    float video_value = 1.0f;
    int32_t video_ids[3] = {-1, -1, -1};
    float peak = 0.0f;
    vector2 blur_point = {0.0f, 0.0f};
    float blur_amount = 0.0f;
    float blur_value = 0.0f;
    vector4 vector_table[RL_SCENE_VECTOR_ROWS] = {};
    vector4 color_scale = {1.0f, 1.0f, 1.0f, 1.0f};
    float value_b = 1.0f;
    float value_c = 0.0f;
    float value_d = 0.0f;
    uint8_t switch_c = 0;
    float range_max = 0.6f;
    float range_min = 4.0f;
    bool range_changed = false;
    vector3 vector_a = {-10000.0f, -10000.0f, -10000.0f};
    uint8_t render_mode = 0;
    float renderer_pair[2] = {0.0f, 0.0f};
    bool cut_mark = false;
    // The level-of-detail centre and its step count.
    bool lod_centre_set = false;
    vector3 lod_centre = {0.0f, 0.0f, 0.0f};
    int32_t lod_steps = 0;
    // The frame lights.
    rl_light* lights[GAME_SCENE_FRAME_LIGHTS] = {};
    int32_t light_count = 0;
    float light_scale = 1.0f;
};

game_scene_params g_params;
scene_parameter_block g_block;
rl_scene* g_scene = nullptr;
rl_camera* g_view_camera = nullptr;
rl_camera* g_render_camera = nullptr;
int32_t g_camera_in_use = 0;
int32_t (*g_clock)() = nullptr;
// What the scene renderer answers; written by the render thread each frame.
std::atomic<uint8_t> g_aa_mode{0};
std::atomic<uint8_t> g_state_flag{0};

int32_t game_scene_now_ms()
{
    if (g_clock != nullptr) {
        return g_clock();
    }
    timestamp_realtime now;
    return timestamp_realtime_set(&now, 0);
}

bool game_scene_valid_index(int32_t index)
{
    return index >= 0 && index < RL_GRADING_LAYERS;
}

bool game_scene_bitmap_missing(int32_t id)
{
    return bmpman_is_missing(id);
}

bool game_scene_finite(const vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The near plane of this frame (step 2 of camera_apply).
float game_scene_near_for_frame(const vector3& camera_position)
{
    game_scene_params& p = g_params;
    const bool smoothing = p.near_smoothing && game_state_get_current() == GAME_STATE_IN_GAME && !cutscene_is_active();
    if (!smoothing) {
        p.transition.running = false;
        p.near_current = p.near_clip;
        return p.near_current;
    }
    if (p.transition.running) {
        const float elapsed = float(game_scene_now_ms() - p.transition.start_ms);
        const float t = std::clamp(elapsed / float(GAME_SCENE_NEAR_TRANSITION_MS), 0.0f, 1.0f);
        p.near_current = p.transition.from + (p.transition.to - p.transition.from) * t;
        if (t >= 1.0f) {
            p.near_current = p.transition.to;
            p.transition.running = false;
        }
        return p.near_current;
    }
    const bool far_view = player_far_view_active() && camera_position.y > GAME_SCENE_FAR_VIEW_HEIGHT;
    const float target = far_view ? GAME_SCENE_FAR_VIEW_NEAR : p.near_clip;
    if (target != p.near_current) {
        p.transition = {p.near_current, target, game_scene_now_ms(), true};
    }
    return p.near_current;
}

void game_scene_camera_copy(rl_camera* to, const rl_camera* from)
{
    to->transform = from->transform;
    to->fov = from->fov;
    to->near_distance = from->near_distance;
    to->far_distance = from->far_distance;
    to->far_b = from->far_b;
}

// A frame light's shared set-up; null when the list is full or the pool
// empty.
rl_light* game_scene_light_take(const matrix43& transform, const vector3& color, float inner_radius, float outer_radius,
                                uint32_t flags, bool inverse, bool shadow)
{
    game_scene_params& p = g_params;
    if (p.light_count >= GAME_SCENE_FRAME_LIGHTS) {
        return nullptr;
    }
    rl_light* const light = rl_light_alloc();
    if (light == nullptr) {
        return nullptr;
    }
    const float factor = tod_light_factor(inverse);
    const float scale = p.light_scale * factor;
    light->color = vector4{color.x * scale, color.y * scale, color.z * scale, factor * p.light_scale};
    light->inner_radius = inner_radius;
    light->outer_radius = outer_radius;
    uint32_t light_flags = 0;
    if ((flags & ~k_light_type_bits) == 0) {
        light_flags |= flags & k_light_type_bits;
    }
    if ((flags & k_light_wide_bits) != 0 && (flags & k_light_narrow_bits) == 0) {
        light_flags |= k_light_wide_flag;
    }
    if (shadow) {
        light_flags |= k_light_shadow_flag;
    }
    if (inverse) {
        light_flags |= k_light_inverse_flag;
        light->fade_distance = 2000.0f;
    }
    light->light_flags = light_flags | (flags & k_light_near_kinds);
    rl_scene_entity_set_transform(light, transform);
    rl_light_set_local_bounds(light, outer_radius, vector3{outer_radius, outer_radius, outer_radius});
    if (light->group != nullptr && light->group_slot >= 0) {
        rl_visibility_group_update_instance(light->group, light);
    }
    p.lights[p.light_count++] = light;
    return light;
}

}  // namespace

// ---- creation and the frame ----

bool game_scene_create()
{
    console_execute("RL_gpu_vis_warnings true");
    if (g_scene != nullptr) {
        return true;
    }
    rl_set_scene_op_overflow_callback(scene_ops_overflow_handler);
    rl_scene* const scene = rl_scene_create();
    if (scene == nullptr) {
        return false;
    }
    rl_set_current_scene(scene);
    const std::pair<rl_visibility_group*, int32_t> groups[] = {{scene->instance_group, GAME_SCENE_INSTANCE_MEMBERS},
                                                               {scene->light_group, GAME_SCENE_LIGHT_MEMBERS}};
    for (const auto& [group, members] : groups) {
        if (group != nullptr && group->count == 0) {
            rl_visibility_group_free_arrays(group);
            rl_visibility_group_init(group, members);
        }
    }
    rl_scene_init(scene);
    g_scene = scene;
    g_view_camera = rl_camera_create();
    g_render_camera = rl_camera_create();
    g_block = {};
    g_block.camera = g_render_camera;
    for (int32_t i = 0; i < RL_GRADING_LAYERS; ++i) {
        g_params.grading_ids[i] = -1;
        g_params.grading_weights[i] = 1.0f;
    }
    return true;
}

void game_scene_destroy()
{
    if (ui_scene_pass_has_instance()) {
        ui_scene_pass_enable(false);
    }
    g_aa_mode.store(0);
    g_state_flag.store(0);
    for (int32_t i = 0; i < g_params.light_count; ++i) {
        g_params.lights[i]->release();
    }
    for (rl_camera** camera : {&g_view_camera, &g_render_camera}) {
        if (*camera != nullptr) {
            (*camera)->release();
            *camera = nullptr;
        }
    }
    if (g_scene != nullptr) {
        g_scene->release();
        g_scene = nullptr;
    }
    rl_set_scene_op_overflow_callback(nullptr);
    g_params = {};
    g_block = {};
    g_camera_in_use = 0;
}

rl_scene* game_scene_get()
{
    return g_scene;
}

rl_camera* game_scene_camera()
{
    return g_view_camera;
}

rl_camera* game_scene_render_camera()
{
    return g_render_camera;
}

scene_parameter_block& game_scene_block()
{
    return g_block;
}

void camera_apply()
{
    rl_camera* const camera = g_view_camera;
    if (camera == nullptr) {
        return;
    }
    const game_camera_view& view = game_camera_view_get();
    const matrix33& m = view.orientation;
    if (!game_scene_finite(view.position) || !game_scene_finite(m.rvec) || !game_scene_finite(m.uvec) ||
        !game_scene_finite(m.fvec)) {
        return;
    }
    camera->near_distance = game_scene_near_for_frame(view.position);
    camera->far_distance = g_params.far_clip;
    camera->far_b = g_params.far_clip;
    camera->fov = view.fov;
    rl_scene_entity_set_transform(camera, matrix43{m, view.position});
    if (camera->group != nullptr && camera->group_slot >= 0) {
        rl_visibility_group_update_instance(camera->group, camera);
    }
    camera_set_position(view.position);
}

void view_begin()
{
    ++g_camera_in_use;
    camera_apply();
    if (g_view_camera == nullptr) {
        return;
    }
    rl_camera_update_matrices(g_view_camera);
    if (rl_state_manager* const manager = rl_get_state_manager()) {
        manager->set_viewport(rl_rect{0, 0, screen_get_width(), screen_get_height()});
    }
    view_update(g_view_camera, screen_get_width(), screen_get_height());
}

void view_end()
{
    --g_camera_in_use;
    if (g_view_camera != nullptr) {
        rl_camera_end_frame(g_view_camera);
    }
}

int32_t view_camera_in_use()
{
    return g_camera_in_use;
}

void view_set_clock(int32_t (*now_ms)())
{
    g_clock = now_ms;
}

bool scene_grading_compose(const int32_t ids[4], const float weights[4], bool (*missing)(int32_t id), float out[4])
{
    if (ids[0] == -1 || missing(ids[0])) {
        return false;
    }
    for (int32_t i = 0; i < RL_GRADING_LAYERS; ++i) {
        out[i] = ids[i] != -1 && !missing(ids[i]) ? weights[i] : 0.0f;
    }
    out[0] = 1.0f;
    for (int32_t i = 1; i < RL_GRADING_LAYERS; ++i) {
        const float keep = std::max(0.0f, 1.0f - out[i]);
        for (int32_t j = 0; j < i; ++j) {
            out[j] *= keep;
        }
    }
    return true;
}

void scene_params_update()
{
    game_scene_params& p = g_params;
    scene_parameter_block& b = g_block;
    // 1. The render mode; the level lights and obscurance.
    b.render_mode = p.render_mode;
    tod_level_lights_update();
    tod_obscurance_update();
    // 2. The camera (the environment constants come with the lighting).
    camera_apply();
    // 3. Motion blur.
    if (p.blur_amount > 0.0f) {
        b.motion_blur_on = 1;
        b.motion_blur_amount = p.blur_amount;
    } else {
        constexpr float k_blur_amount = 1.0f;
        b.motion_blur_on = render_motion_blur_active() && k_blur_amount > 0.0f ? 1 : 0;
        b.motion_blur_amount = k_blur_amount;
    }
    // 4. The table.
    b.range_max = p.range_max;
    b.range_min = p.range_min;
    b.range_changed = p.range_changed ? 1 : 0;
    b.tint = p.tint;
    for (int32_t i = 0; i < 4; ++i) {
        b.tod_vectors[i] = p.tod_vectors[i];
    }
    std::copy(std::begin(p.tod_values), std::end(p.tod_values), b.tod_values);
    std::copy(std::begin(p.tod_switches), std::end(p.tod_switches), b.tod_switches);
    b.tod_object = p.tod_object;
    b.tod_int_value = p.tod_int_value;
    b.cust_switch = p.cust_switch;
    b.value_b = p.value_b;
    b.value_c = p.value_c;
    b.value_d = p.value_d;
    b.switch_c = p.switch_c;
    b.vector_a = p.vector_a;
    b.color_scale = p.color_scale;
    std::copy(std::begin(p.vector_table), std::end(p.vector_table), b.vector_table);
    float weights[RL_GRADING_LAYERS];
    if (scene_grading_compose(p.grading_ids, p.grading_weights, game_scene_bitmap_missing, weights)) {
        b.grading_count = RL_GRADING_LAYERS;
        std::copy(std::begin(p.grading_ids), std::end(p.grading_ids), b.grading_ids);
        std::copy(std::begin(weights), std::end(weights), b.grading_weights);
    } else {
        b.grading_count = 0;
    }
    for (float& intensity : b.light_intensities) {
        intensity = p.brightness;
    }
    b.video_value = p.video_value;
    std::copy(std::begin(p.video_ids), std::end(p.video_ids), b.video_ids);
    b.peak_value = p.peak;
    p.peak = 0.0f;
    b.motion_blur_quality = p.motion_blur_quality;
    b.anisotropy = render_get_aniso_level();
    b.renderer_pair[0] = p.renderer_pair[0];
    b.renderer_pair[1] = p.renderer_pair[1];
    b.cut_mark = p.cut_mark ? 1 : 0;
    p.cut_mark = false;
    // 5. Time.
    const float seconds = float(game_clock_now()) / 1000.0f;
    b.time_values[0] = seconds;
    b.time_values[1] = seconds - std::floor(seconds);
    b.time_values[2] = seconds * k_scene_pi;
    // 6. The level-of-detail centre.
    b.lod_update = 0;
    vector3 eye;
    camera_get_position(&eye);
    if (game_scene_finite(eye)) {
        if (!p.lod_centre_set) {
            p.lod_centre_set = true;
            p.lod_centre = eye;
            p.lod_steps = 0;
        }
        const float distance = std::min(vector3_length(eye - p.lod_centre), k_lod_max_distance);
        const int32_t steps = int32_t(distance) / GAME_SCENE_LOD_STEP;
        if (steps != p.lod_steps) {
            p.lod_centre = eye;
            p.lod_steps = steps;
            b.lod_update = 1;
        }
        b.lod_centre = world_snap_256(eye);
    }
    // 7. Highlight and the lock byte.
    b.highlight_technique = -1;
    b.highlight_values[0] = 5.0f;
    b.highlight_values[1] = 3.0f;
    b.tod_lock = p.tod_lock;
    // 8. The shadow map size is applied by the render thread's step.
    // 9. The frame lights go back to the renderer.
    for (int32_t i = 0; i < p.light_count; ++i) {
        p.lights[i]->release();
        p.lights[i] = nullptr;
    }
    p.light_count = 0;
    // 10. Per-frame scene updates.
    vehicles_scene_update();
    projectiles_scene_update();
    code_effects_scene_update();
    humans_scene_update();
    // The render thread's camera for the frame about to be handed over.
    if (g_render_camera != nullptr && g_view_camera != nullptr) {
        game_scene_camera_copy(g_render_camera, g_view_camera);
    }
}

// ---- frame lights ----

rl_light* frame_light_add(const vector3& position, const vector3& color, float inner_radius, float outer_radius,
                          uint32_t flags, bool inverse, bool shadow)
{
    return game_scene_light_take(matrix43{matrix33_identity, position}, color, inner_radius, outer_radius, flags,
                                 inverse, shadow);
}

rl_light* frame_light_add_spot(const matrix43& transform, const vector3& color, float inner_radius, float outer_radius,
                               uint32_t flags, bool inverse, bool shadow, float cone)
{
    rl_light* const light = game_scene_light_take(transform, color, inner_radius, outer_radius, flags, inverse, shadow);
    if (light != nullptr) {
        light->type = RL_LIGHT_CONE;
        light->cone_angle = cone;
        const bool near = camera_distance(transform.pos) <= k_light_near_distance && (flags & k_light_near_kinds) != 0;
        light->light_flags = near ? light->light_flags | k_light_near_flag : light->light_flags & ~k_light_near_flag;
    }
    return light;
}

int32_t frame_light_count()
{
    return g_params.light_count;
}

void frame_light_set_intensity_scale(float scale)
{
    g_params.light_scale = scale;
}

// ---- parameters ----

void scene_set_near_clip(float near_distance)
{
    g_params.near_clip = std::max(near_distance, GAME_SCENE_NEAR_FLOOR);
}

float scene_get_near_clip()
{
    return g_params.near_clip;
}

void scene_set_near_clip_smoothing(bool on)
{
    g_params.near_smoothing = on;
}

void scene_set_far_clip(float far_distance)
{
    g_params.far_clip = far_distance;
}

float scene_get_far_clip()
{
    return g_params.far_clip;
}

void scene_set_brightness(float brightness)
{
    g_params.brightness = brightness;
}

float scene_get_brightness()
{
    return g_params.brightness;
}

void scene_set_screen_tint(const vector3& tint)
{
    g_params.tint = tint;
}

vector3 scene_get_screen_tint()
{
    return g_params.tint;
}

void scene_set_lod_focus(const vector3& focus)
{
    g_params.lod_focus = focus;
}

void scene_set_lod_scale(float scale)
{
    g_params.lod_scale = scale;
}

void scene_set_grading_layer(int32_t index, int32_t id)
{
    if (game_scene_valid_index(index)) {
        g_params.grading_ids[index] = id;
    }
}

int32_t scene_get_grading_layer(int32_t index)
{
    return game_scene_valid_index(index) ? g_params.grading_ids[index] : -1;
}

void scene_set_grading_weight(int32_t index, float weight)
{
    if (game_scene_valid_index(index)) {
        g_params.grading_weights[index] = weight;
    }
}

float scene_get_grading_weight(int32_t index)
{
    return game_scene_valid_index(index) ? g_params.grading_weights[index] : 0.0f;
}

void scene_set_tod_vector(int32_t index, const vector4& value)
{
    if (index >= 1 && index <= 3) {
        g_params.tod_vectors[index - 1] = value;
    } else if (index == 4 && g_params.tod_lock == 0) {
        g_params.tod_vectors[3] = value;
    }
}

void scene_set_tod_value(int32_t index, float value)
{
    if ((index >= 1 && index <= 4 && g_params.tod_lock == 0) || index == 5 || index == 6) {
        g_params.tod_values[index - 1] = value;
    }
}

void scene_set_tod_lock(bool on)
{
    g_params.tod_lock = on ? 1 : 0;
}

void scene_set_tod_switch(int32_t index, uint8_t value)
{
    if (index >= 1 && index <= 3) {
        g_params.tod_switches[index - 1] = value;
    }
}

void scene_set_tod_object(void* object)
{
    g_params.tod_object = object;
}

void scene_set_tod_int_value(int32_t value)
{
    g_params.tod_int_value = g_params.tod_int_override >= 0.0f ? g_params.tod_int_override : float(value);
}

void scene_set_tod_int_override(float value)
{
    g_params.tod_int_override = value;
}

void scene_set_cust_switch(uint8_t value)
{
    g_params.cust_switch = value;
}

void scene_set_motion_blur_quality(int32_t quality)
{
    if (quality >= 0 && quality <= 2) {
        g_params.motion_blur_quality = 3 - quality;
    }
}

int32_t scene_get_motion_blur_quality()
{
    return g_params.motion_blur_quality;
}

void scene_set_video_value(float value)
{
    g_params.video_value = value;
}

void scene_set_video_ids(int32_t a, int32_t b, int32_t c)
{
    g_params.video_ids[0] = a;
    g_params.video_ids[1] = b;
    g_params.video_ids[2] = c;
}

void scene_set_peak_value(float value)
{
    g_params.peak = std::max(g_params.peak, value);
}

void scene_set_blur_override(const vector2& point, float amount, float value)
{
    g_params.blur_point = point;
    g_params.blur_amount = amount;
    g_params.blur_value = value;
}

void scene_set_vector_table(const vector4 rows[8])
{
    std::copy(rows, rows + RL_SCENE_VECTOR_ROWS, g_params.vector_table);
}

void scene_set_color_scale(float r, float g, float b)
{
    g_params.color_scale = vector4{r, g, b, 1.0f};
}

vector4 scene_get_color_scale()
{
    return g_params.color_scale;
}

void scene_set_value_b(float value)
{
    g_params.value_b = value;
}

float scene_get_value_b()
{
    return g_params.value_b;
}

void scene_set_value_c(float value)
{
    g_params.value_c = value;
}

float scene_get_value_c()
{
    return g_params.value_c;
}

void scene_set_value_d(float value)
{
    g_params.value_d = value;
}

float scene_get_value_d()
{
    return g_params.value_d;
}

void scene_set_switch_c(uint8_t value)
{
    g_params.switch_c = value;
}

uint8_t scene_get_switch_c()
{
    return g_params.switch_c;
}

void scene_set_range_max(float value)
{
    g_params.range_max = value;
    if (value < g_params.range_min) {
        g_params.range_min = value;
    }
    g_params.range_changed = true;
}

void scene_set_range_min(float value)
{
    g_params.range_min = value;
    if (value > g_params.range_max) {
        g_params.range_max = value;
    }
    g_params.range_changed = true;
}

void scene_get_range(float* max_value, float* min_value, bool* changed)
{
    *max_value = g_params.range_max;
    *min_value = g_params.range_min;
    *changed = g_params.range_changed;
}

void scene_reset_range()
{
    g_params.range_max = 0.6f;
    g_params.range_min = 4.0f;
    g_params.range_changed = false;
}

void scene_set_vector_a(const vector3& value)
{
    g_params.vector_a = value;
}

void scene_set_render_mode(uint8_t mode)
{
    g_params.render_mode = mode;
}

uint8_t scene_get_render_mode()
{
    return g_params.render_mode;
}

void scene_renderer_set_pair(float a, float b)
{
    g_params.renderer_pair[0] = a;
    g_params.renderer_pair[1] = b;
}

void scene_get_angle_pair(float* a, float* b)
{
    *a = 60.0f;
    *b = 90.0f;
}

// ---- scene operations ----

void scene_mark_cut()
{
    g_params.cut_mark = true;
}

void scene_set_sky_entity(rl_scene_entity* entity)
{
    g_block.sky_entity = entity;
    if (entity == nullptr || entity->group == nullptr) {
        return;
    }
    // The sky is drawn by the scene renderer, not through the groups. While
    // the render thread draws, taking it out waits for the next flush.
    if (rl_scene_ops_deferred()) {
        rl_scene_op_queue(RL_SCENE_OP_REMOVE_FROM_GROUP, entity);
        return;
    }
    if ((entity->flags & RL_ENTITY_HIDDEN) == 0) {
        rl_scene_op_execute(RL_SCENE_OP_REMOVE_FROM_GROUP, entity);
        if (rl_scene* const scene = entity->scene != nullptr ? entity->scene : g_scene) {
            scene->instance_count.fetch_sub(1, std::memory_order_relaxed);
        }
    }
    entity->group = nullptr;
}

bool scene_get_aa_mode()
{
    return g_scene != nullptr && g_scene->renderer != nullptr && g_aa_mode.load(std::memory_order_relaxed) != 0;
}

bool scene_renderer_state_query()
{
    return g_scene != nullptr && g_scene->renderer != nullptr && g_state_flag.load(std::memory_order_relaxed) != 0;
}

void scene_renderer_set_option(int32_t value)
{
    g_block.option_value = value;
    g_block.settings_changed = 1;
}

void scene_renderer_set_aa_mode(uint8_t mode)
{
    g_aa_mode.store(mode, std::memory_order_relaxed);
}

void scene_renderer_call_a() {}

void scene_renderer_call_b(int32_t) {}
