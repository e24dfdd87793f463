// The scene: the container the renderer draws. It owns its scene renderer,
// its visibility manager, a 16 MiB pool, the default light and three
// visibility groups (instances, lights, and entities added by scene
// operation 8), and keeps the environment values the scene renderer pushes
// at the start of each view, the occluder list and the render origin.
//
// Scenes are created, initialised and changed on the game thread; the
// counts of live instances and lights are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "lib/jolib/util/memory/mempool.h"
#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_renderer_services.h"

class rl_generic_visibility_manager;
class rl_skybox_renderable_instance;
class rl_light;
class rl_scene_entity;
class rl_scene_renderer;
class rl_visibility_group;
class rl_render_to_texture_pass;

constexpr int32_t RL_SCENE_OCCLUDERS = 1000;
constexpr uint64_t RL_SCENE_POOL_BYTES = 16ull << 20;
constexpr float RL_SCENE_REFRESH_DISTANCE = 20.0f;
constexpr uint32_t RL_SCENE_REFRESH_FRAMES = 30;

/// An occluder and where it keeps its index in the list.
struct rl_scene_occluder {
    rl_scene_entity* occluder;
    int32_t* index;
};

/// Occluders append themselves; removal moves the last into the hole.
struct rl_scene_occluder_list {
    rl_scene_occluder* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    uint8_t owns_storage = 0;
};

/// What the scene renderer pushes to the render state at the start of each
/// view, and values other subsystems read.
struct rl_scene_environment {
    float params[4] = {0.0f, 1.0f, 0.01f, 0.0f};
    float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float color_a[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    float color_b[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    uint8_t value[16] = {};
    float range_far = 40.0f;
    float range_near = 10.0f;
    int32_t range_count = 256;
    matrix44 matrix_a;  // identity (set by the scene's constructor)
    matrix44 matrix_b;  // identity
    // Uploaded as engine constants 33, 34 and 35 once per frame.
    float tints[3][4] = {{1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
};

/// A lighting set-up of the scene. Kind 4 is one directional light: views
/// drawn apart from the main one (render-to-texture faces) light with its
/// direction, colour and ambient colour.
constexpr int32_t RL_SCENE_LIGHTING_DIRECTIONAL = 4;
struct rl_scene_lighting {
    int32_t kind = 0;
    vector3 direction = {0.0f, -1.0f, 0.0f};  // where the light shines to
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
};

class rl_scene : public rl_base_object {
public:
    // The field defaults; makes the visibility manager and the three
    // groups (a group that cannot be made stays null).
    rl_scene();
    // Releases the default light, the visibility manager, the scene renderer
    // and the three groups; empties the pool; clears the current-scene
    // register when this scene is current; frees an owned occluder list.
    ~rl_scene() override;
    // Uncounts, destroys and frees the scene.
    void release() override;

    mempool pool;
    void* pool_block = nullptr;  // the pool's 16 MiB, freed with the scene
    uint8_t initialised = 0;
    rl_scene_occluder_list occluders;
    rl_scene_environment environment;
    // Drawn by render-to-texture passes; null until the world sets one.
    rl_skybox_renderable_instance* skybox = nullptr;
    rl_light* default_light = nullptr;
    rl_generic_visibility_manager* visibility_manager = nullptr;
    rl_scene_renderer* renderer = nullptr;            // owned
    rl_scene_renderer* rendering_renderer = nullptr;  // the same, once initialised
    // Instances join the first group when they are constructed, lights the
    // second, and entities added by scene operation 8 the third. The scene
    // owns them.
    rl_visibility_group* instance_group = nullptr;
    rl_visibility_group* light_group = nullptr;
    rl_visibility_group* third_group = nullptr;
    float fade_start = 65.0f;
    float fade_end = 75.0f;
    void* attachment = nullptr;
    vector3 render_origin = {0.0f, 0.0f, 0.0f};
    int32_t origin_frame = -1;
    std::atomic<int32_t> instance_count{0};
    std::atomic<int32_t> light_count{0};
    // The view's starting cell, read by the visibility manager.
    uint16_t view_start_cell = 0xFFFF;
    int32_t view_start_index = -1;
    rl_scene_tone tone;
    // The current lighting: the override when one is set, else the default.
    rl_scene_lighting default_lighting;
    const rl_scene_lighting* lighting_override = nullptr;
};

/// A new scene from the renderer allocator (16-byte aligned), counted live;
/// null when the allocator has no room.
rl_scene* rl_scene_create();
/// Sets the scene up: its occluder list, its scene renderer over a 16 MiB
/// pool, the terrain renderer and its default light (taken out of the light
/// group again: scene operation 3, queued while deferred). The current scene
/// is the same afterwards. False when the scene renderer or the pool could
/// not be made.
bool rl_scene_init(rl_scene* scene);
/// Runs a view through the scene renderer: render_view(view_id(a, b), a,
/// low byte of b).
int32_t rl_scene_render_view(rl_scene* scene, int32_t a, int32_t b);
/// The scene renderer's frame.
int32_t rl_scene_render_frame(rl_scene* scene);
/// Forgets the frame pipeline's history (byte 0, index -1): scene
/// operation 7 while deferred, else at once.
void rl_scene_reset_pipeline_history(rl_scene* scene, int32_t value);
/// Scene operation 7: the current scene's pipeline history reset.
void rl_scene_reset_draw_cache(rl_scene* scene);
/// True, storing the point and the frame, when the point is more than 20.0
/// from the render origin and the renderer's frame counter lies outside
/// [origin frame, origin frame + 30] (unsigned: the first call passes).
bool rl_scene_refresh_due(rl_scene* scene, const vector3& point);
/// Links a render-to-texture pass at the tail of the visibility manager's
/// ring and counts it.
void rl_scene_add_render_to_texture_pass(rl_scene* scene, rl_render_to_texture_pass* pass);
/// Registers an occluder: its index, or -1 when the list is full (or
/// missing).
int32_t rl_scene_add_occluder(rl_scene* scene, rl_scene_entity* occluder, int32_t* index);
/// Takes the occluder at `index` out: the last moves into its place and
/// learns its new index.
void rl_scene_remove_occluder(rl_scene* scene, int32_t index);
/// Scenes alive now and the most that were alive at once.
int32_t rl_scene_live_count();
int32_t rl_scene_peak_count();
