// The raycast renderer: entities drawn by marching rays through their
// volume, which the visibility pass collects into the scene renderer's
// category slot 8. For now its list, its per-view clear and a draw that
// counts its calls; the drawing comes with the lighting issue. Render
// thread.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_scene_renderer.h"

constexpr int32_t RL_RAYCAST_LIST_CAPACITY = 256;

class rl_generic_raycast_renderer : public rl_base_object {
public:
    // Frees its list and itself through the renderer allocator.
    ~rl_generic_raycast_renderer() override;
    void release() override { rl_destroy_and_free(this); }
    // Makes the list's storage; false without room (the list stays empty).
    virtual bool init();
    virtual void clear();
    virtual void draw(uint32_t mask);

    rl_category_list list;
    int32_t draw_calls = 0;
    uint32_t last_mask = 0;
};

/// A raycast renderer from the renderer allocator; null without room.
rl_generic_raycast_renderer* rl_generic_raycast_renderer_create();
