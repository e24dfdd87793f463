// Render-to-texture passes: the scene rendered again from a viewpoint of its
// own into one to six render textures: a camera's view (mode 0), the
// camera's view mirrored in a plane (1), a view from the pass's position
// with the camera's projection (2) or the six faces of a cube map around a
// point (3). Passes are linked into their scene's visibility manager ring;
// the frame pipeline calls render for every active pass. The platform class
// (rl_generic_render_to_texture_pass) binds, prepares, finishes and clears
// targets.
//
// Configured on the main thread during set-up, rendered on the render
// thread with the calling thread's state manager and shader-library state.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_frustum.h"
#include "lib/render_lib/rl_generic_reflected_light_renderer.h"

class rl_batched_pass;
struct rl_generic_visibility_manager;
class rl_camera;
class rl_generic_terrain_renderer;
class rl_scene;

constexpr int32_t RL_RTT_FACES = 6;
constexpr int32_t RL_RTT_NO_TARGET = -1;

enum rl_rtt_mode : int32_t {
    RL_RTT_CAMERA = 0,
    RL_RTT_PLANAR_REFLECTION = 1,
    RL_RTT_FROM_POSITION = 2,
    RL_RTT_CUBE = 3,
};

/// The floating decal renderer's draw for a face: its visibility bits are
/// the view mask; the drawing mode is the renderer's own.
void rl_rtt_draw_floating_decals(uint32_t visibility_bits, int32_t mode);

/// What a pass draws a face with; every member may be null. The floating
/// decal and reflected-light renderers are reached through their per-view
/// functions, the scene's own unless set otherwise.
struct rl_rtt_renderers {
    rl_batched_pass* batched = nullptr;
    rl_generic_terrain_renderer* terrain = nullptr;
    void (*draw_floating_decals)(uint32_t visibility_bits, int32_t mode) = rl_rtt_draw_floating_decals;
    void (*clear_reflected_lights)() = rl_reflected_light_renderer_clear;
    void (*draw_reflected_lights)() = rl_reflected_light_renderer_draw;
};

class rl_render_to_texture_pass : public rl_base_object {
public:
    // The constructor's values; the matrices are refreshed.
    rl_render_to_texture_pass();
    // Leaves the ring it is linked into, so that no visibility pass walks a
    // pass that is gone.
    ~rl_render_to_texture_pass() override;
    // The platform class gives the pass back to its pool; a pass made
    // elsewhere is destroyed and freed to the renderer allocator.
    void release() override { rl_destroy_and_free(this); }

    // The batched pass's drawing for the face's visibility bits.
    virtual void draw_scene(rl_batched_pass* batched, uint32_t visibility_bits);
    virtual void set_pass_flag() { pass_flag = 1; }
    virtual void clear_pass_flag() { pass_flag = 0; }
    virtual void pass_hook() {}
    // The targets of the first face, and of any face.
    virtual void set_targets(int32_t color, int32_t depth);
    virtual void set_face_targets(int32_t face, int32_t color, int32_t depth);
    virtual void render(const rl_rtt_renderers& renderers);
    // The platform's: bind a face's colour and depth views with a viewport
    // of the target's size; finish a face (the platform class calls it
    // select_face: it prepares the face's colour target unless the next face
    // draws into the same one); finish a target (prepare_target: prepare,
    // refresh and activate it through the render-texture manager).
    virtual void bind_face_targets(int32_t face) { (void)face; }
    virtual void finish_face(int32_t face) { (void)face; }
    virtual void finish_target(int32_t id) { (void)id; }
    // The platform's: clear a target's colour to zero on the thread's
    // context (a target another GPU may have drawn).
    virtual void clear_target(int32_t id) { (void)id; }

    // The links of the scene's ring of passes, and the manager that holds it
    // (null while unlinked).
    rl_render_to_texture_pass* prev = nullptr;
    rl_render_to_texture_pass* next = nullptr;
    rl_generic_visibility_manager* ring = nullptr;
    uint8_t pass_flag = 0;

    bool enabled = true;
    bool active = true;
    int32_t color_targets[RL_RTT_FACES];
    int32_t depth_targets[RL_RTT_FACES];
    int32_t mode = RL_RTT_CAMERA;
    int32_t sub_mode = 2;
    rl_camera* camera = nullptr;
    plane reflection_plane = {{0.0f, 1.0f, 0.0f}, 0.0f};
    uint32_t face_masks[RL_RTT_FACES] = {};
    int32_t extra_query_value = 0;
    rl_scene* scene = nullptr;
    int32_t technique_override = -1;
    const char* technique_override_pass = nullptr;  // hashed when applied
    const char* name = nullptr;
    int32_t forced_technique = -1;
    uint32_t visibility_bits[RL_RTT_FACES] = {};
    float face_far[RL_RTT_FACES];
    bool query_flag = true;
    bool face_far_override[RL_RTT_FACES] = {};
    bool draw_terrain = true;
    bool draw_decals = true;
    bool draw_scene_flag = true;
    bool skybox_flag_a = true;
    bool skybox_flag_b = true;
    bool render_once = false;
    bool rendered_once = false;
    float base_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float saved_base_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    vector3 position = {0.0f, 0.0f, 0.0f};
    matrix44 face_views[RL_RTT_FACES];
    matrix44 up_matrix;
    matrix44 down_matrix;
    int32_t overlay_texture[RL_RTT_FACES];
    float overlay_scale[RL_RTT_FACES];
    float overlay_opacity[RL_RTT_FACES] = {};
};

void rl_render_to_texture_pass_set_enabled(rl_render_to_texture_pass* pass, bool enabled);
void rl_render_to_texture_pass_set_scene(rl_render_to_texture_pass* pass, rl_scene* scene);
void rl_render_to_texture_pass_set_face_mask(rl_render_to_texture_pass* pass, int32_t face, uint32_t mask);
uint32_t rl_render_to_texture_pass_get_face_mask(const rl_render_to_texture_pass* pass, int32_t face);
int32_t rl_render_to_texture_pass_get_query_value(const rl_render_to_texture_pass* pass);
void rl_render_to_texture_pass_set_technique_override(rl_render_to_texture_pass* pass, int32_t technique,
                                                      const char* pass_name);
void rl_render_to_texture_pass_set_visibility_bits(rl_render_to_texture_pass* pass, int32_t face, uint32_t bits);
/// Cube mode around `position` with the camera: query flag off, every face
/// with its own far distance; the matrices are refreshed.
void rl_render_to_texture_pass_set_cube(rl_render_to_texture_pass* pass, rl_camera* camera, const vector3& position);
/// Modes 0 and 1: the colour targets that are set; 2: 2 with sub-mode 2,
/// else 1; 3: 6; other modes 0.
int32_t rl_render_to_texture_pass_face_count(const rl_render_to_texture_pass* pass);
/// Modes 2 and 3 the pass's position, else the camera's; the face's far
/// distance.
void rl_render_to_texture_pass_face_position(const rl_render_to_texture_pass* pass, int32_t face, vector3* position,
                                             float* far_distance);
/// The camera's frustum; in mode 1 mirrored plane by plane across the
/// reflection plane.
void rl_render_to_texture_pass_face_frustum(const rl_render_to_texture_pass* pass, int32_t face, rl_frustum* out);
/// The six face views around p (position - rendering origin in mode 3, else
/// 0) and the up and down matrices.
void rl_render_to_texture_pass_refresh_matrices(rl_render_to_texture_pass* pass);
/// The face's position (relative to the rendering origin), view and
/// projection; false for a cube face whose far distance does not exceed the
/// near distance (it is not drawn).
bool rl_render_to_texture_pass_set_face_camera_matrices(rl_render_to_texture_pass* pass, int32_t face,
                                                        vector3* position, matrix44* view, matrix44* projection);
/// Hands the face's camera to the thread's state manager; false when the
/// face is not to be drawn.
bool rl_render_to_texture_pass_set_face_camera(rl_render_to_texture_pass* pass, int32_t face);

/// Pops the render-state groups of a saved (mask, value) pair on the calling
/// thread's state manager when it has one: the closing half of a push.
struct rl_state_scope {
    uint32_t mask;
    uint32_t value;
};
void rl_state_scope_restore(const rl_state_scope* scope);

/// Clears the target's eleven planes (count 0, dirty, capacity 11), copies
/// the source's planes in use and its count and rebuilds the grouped copy.
void rl_frustum_copy_from(rl_frustum* target, const rl_frustum* source);
/// Copies all plane storage, the count and the capacity.
void rl_frustum_copy(rl_frustum* target, const rl_frustum* source);
