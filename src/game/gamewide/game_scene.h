// The game's scene: the renderer scene the world draws into with its two
// visibility groups, the render camera and the scene parameters that game
// code sets for the next frame. scene_params_update copies the parameters
// into the scene's parameter block once per frame; the render thread reads
// that copy after the next hand-over.
//
// Main thread only, except where a function says otherwise.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

class rl_camera;
class rl_light;
class rl_scene;
class rl_scene_entity;
struct scene_parameter_block;

constexpr int32_t GAME_SCENE_INSTANCE_MEMBERS = 28000;
constexpr int32_t GAME_SCENE_LIGHT_MEMBERS = 2800;
constexpr int32_t GAME_SCENE_FRAME_LIGHTS = 100;
constexpr float GAME_SCENE_NEAR_FLOOR = 0.15f;
constexpr float GAME_SCENE_FAR_VIEW_NEAR = 1.0f;
constexpr float GAME_SCENE_FAR_VIEW_HEIGHT = 300.0f;
constexpr int32_t GAME_SCENE_NEAR_TRANSITION_MS = 2000;
constexpr int32_t GAME_SCENE_LOD_STEP = 50;

// ---- creation and the frame ----

/// Runs "RL_gpu_vis_warnings true" on every call. The first call installs
/// the scene-operation overflow handler, creates the scene (current, with
/// groups of 28,000 and 2,800 members), its two cameras and the defaults,
/// and resets the grading layers. False when the scene cannot be made.
bool game_scene_create();
/// Releases the scene and its cameras (program exit and tests); the
/// parameters go back to their defaults.
void game_scene_destroy();
rl_scene* game_scene_get();
/// The main thread's view camera, and the copy the render thread draws with
/// (refreshed by scene_params_update while the render thread is idle).
rl_camera* game_scene_camera();
rl_camera* game_scene_render_camera();
/// The scene's parameter block.
scene_parameter_block& game_scene_block();

/// The game camera into the view camera: position and orientation (skipped
/// when any is not a number), the smoothed near plane, the far plane and
/// the field of view.
void camera_apply();
/// After the hand-over: camera in use, camera_apply, the camera's matrices,
/// the viewport to the back buffer, view_update. view_end undoes the count
/// and ends the camera's frame.
void view_begin();
void view_end();
int32_t view_camera_in_use();
/// The clock the near-plane smoothing measures with (milliseconds); null
/// restores the real-time clock. For tests.
void view_set_clock(int32_t (*now_ms)());

/// The per-frame copy of the parameters into the block, the level-of-detail
/// centre, the frame lights' release and the per-frame scene updates.
void scene_params_update();

// ---- frame lights ----

/// A light for this frame from the renderer's pool; null when 100 are
/// listed or the pool is empty. Flags: type bits 0x3C, near kinds 0xC00.
rl_light* frame_light_add(const vector3& position, const vector3& color, float inner_radius, float outer_radius,
                          uint32_t flags, bool inverse, bool shadow);
rl_light* frame_light_add_spot(const matrix43& transform, const vector3& color, float inner_radius, float outer_radius,
                               uint32_t flags, bool inverse, bool shadow, float cone);
int32_t frame_light_count();
void frame_light_set_intensity_scale(float scale);

// ---- parameters ----

/// Values below 0.15 become 0.15.
void scene_set_near_clip(float near_distance);
float scene_get_near_clip();
void scene_set_near_clip_smoothing(bool on);
void scene_set_far_clip(float far_distance);
float scene_get_far_clip();
void scene_set_brightness(float brightness);
float scene_get_brightness();
void scene_set_screen_tint(const vector3& tint);
vector3 scene_get_screen_tint();
void scene_set_lod_focus(const vector3& focus);
void scene_set_lod_scale(float scale);
/// Index 0-3; others are ignored (and give -1).
void scene_set_grading_layer(int32_t index, int32_t id);
int32_t scene_get_grading_layer(int32_t index);
void scene_set_grading_weight(int32_t index, float weight);
float scene_get_grading_weight(int32_t index);
/// Vectors 1-4 and values 1-6; vector 4 and values 1-4 are ignored while
/// the time-of-day lock is set.
void scene_set_tod_vector(int32_t index, const vector4& value);
void scene_set_tod_value(int32_t index, float value);
void scene_set_tod_lock(bool on);
void scene_set_tod_switch(int32_t index, uint8_t value);
void scene_set_tod_object(void* object);
/// The override when it is at least 0, else the given integer.
void scene_set_tod_int_value(int32_t value);
void scene_set_tod_int_override(float value);
void scene_set_cust_switch(uint8_t value);
/// 0, 1, 2 are stored as 3, 2, 1; other values change nothing.
void scene_set_motion_blur_quality(int32_t quality);
int32_t scene_get_motion_blur_quality();
void scene_set_video_value(float value);
void scene_set_video_ids(int32_t a, int32_t b, int32_t c);
/// Keeps the largest value since the last scene update.
void scene_set_peak_value(float value);
void scene_set_blur_override(const vector2& point, float amount, float value);
void scene_set_vector_table(const vector4 rows[8]);
/// The colour scale of the frame (w stays 1.0).
void scene_set_color_scale(float r, float g, float b);
vector4 scene_get_color_scale();
void scene_set_value_b(float value);
float scene_get_value_b();
void scene_set_value_c(float value);
float scene_get_value_c();
void scene_set_value_d(float value);
float scene_get_value_d();
void scene_set_switch_c(uint8_t value);
uint8_t scene_get_switch_c();
/// A maximum below the minimum lowers the minimum too; a minimum above the
/// maximum raises the maximum; both raise the changed flag.
void scene_set_range_max(float value);
void scene_set_range_min(float value);
void scene_get_range(float* max_value, float* min_value, bool* changed);
/// 0.6 and 4.0, flag cleared.
void scene_reset_range();
void scene_set_vector_a(const vector3& value);
/// The render mode byte handed to the scene renderer (1 while the game is
/// paused, 0 otherwise).
void scene_set_render_mode(uint8_t mode);
uint8_t scene_get_render_mode();
void scene_renderer_set_pair(float a, float b);
void scene_get_angle_pair(float* a, float* b);

/// The weights of the four grading layers as handed over: a layer counts
/// when its id is not -1 and `missing` does not report it; the bottom one
/// is 1; each upper layer scales all below it by max(0, 1 - its weight).
/// False (nothing handed over) when the bottom layer is missing.
bool scene_grading_compose(const int32_t ids[4], const float weights[4], bool (*missing)(int32_t id), float out[4]);

// ---- scene operations ----

/// A one-frame mark for the next scene update (a cut between shots).
void scene_mark_cut();
/// The scene renderer's sky entity, taken out of its group (queued while
/// scene operations are deferred).
void scene_set_sky_entity(rl_scene_entity* entity);
/// The scene renderer's anti-aliasing mode; false without a scene.
bool scene_get_aa_mode();
/// The anti-aliasing mode byte handed to the scene renderer (render thread,
/// each frame).
void scene_renderer_set_aa_mode(uint8_t mode);
bool scene_renderer_state_query();
/// Hands an options value to the scene renderer and raises the renderer's
/// settings-changed flag.
void scene_renderer_set_option(int32_t value);
void scene_renderer_call_a();
void scene_renderer_call_b(int32_t argument);
