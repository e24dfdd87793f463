// The terrain renderer and the undergrowth renderer as the scene renderer
// drives them: the terrain registers with its scene renderer, takes a
// per-view step, switches list mode on around the secondary batched
// drawing, draws for (camera, view mask), runs a hook before the render
// lists draw and owns three category lists (empty until terrain patches
// exist); the undergrowth is initialised once, stepped and updated per view and draws
// for (camera, view mask). For now every step counts its calls and draws
// nothing; the world renderers come with the mesh issue. Render thread.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_scene_renderer.h"

class rl_camera;
class rl_scene;

constexpr int32_t RL_TERRAIN_LISTS = 3;

class rl_generic_terrain_renderer : public rl_base_object {
public:
    // Frees itself through the renderer allocator.
    void release() override { rl_destroy_and_free(this); }
    // Ties the terrain to the scene renderer whose lists it feeds.
    virtual void register_with(rl_scene_renderer* owner);
    // The visibility update's per-view step and the gather's step with the
    // scene.
    virtual void view_update();
    virtual void view_step(rl_scene* scene);
    virtual void begin_list_mode();
    virtual void end_list_mode();
    virtual void draw(rl_camera* camera, uint32_t mask);
    // Runs before the render lists draw.
    virtual void draw_lists_hook();
    // The third list takes the place of the instance list in the
    // visibility pass's slot 6 when it has room.
    bool has_third_list() const { return lists[2].capacity > 0; }

    rl_scene_renderer* renderer = nullptr;
    // Visibility slots 0, 3 and 6.
    rl_category_list lists[RL_TERRAIN_LISTS];
    uint8_t list_mode = 0;
    int32_t view_updates = 0;
    int32_t view_steps = 0;
    int32_t draw_calls = 0;
    int32_t hook_calls = 0;
    uint32_t last_mask = 0;
    uint8_t last_list_mode = 0;  // list mode at the last draw
};

class rl_undergrowth_renderer : public rl_base_object {
public:
    void release() override { rl_destroy_and_free(this); }
    virtual void initialise();
    // The visibility update's per-view step and the frame pipeline's update.
    virtual void view_step();
    virtual void update(rl_camera* camera);
    virtual void draw(rl_camera* camera, uint32_t mask);

    uint8_t initialised = 0;
    int32_t view_steps = 0;
    int32_t updates = 0;
    int32_t draw_calls = 0;
    uint32_t last_mask = 0;
};

/// The terrain renderer's part of a scene's initialisation.
void rl_generic_terrain_renderer_init();
/// The two renderers from the renderer allocator; null without room.
rl_generic_terrain_renderer* rl_generic_terrain_renderer_create();
rl_undergrowth_renderer* rl_undergrowth_renderer_create();
