// The scene: the container the renderer draws. For now it holds what the
// scene operations and the renderable instances use: its three visibility
// groups, the counts of its live instances and lights, the cached draw
// state that scene operation 7 resets, and its tone block. The scene
// renderer, the visibility manager and the default light come with the
// scene's own issue.
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_renderer_services.h"

class rl_visibility_group;

class rl_scene : public rl_base_object {
public:
    rl_scene();
    // Releases the three groups; clears the current-scene register when this
    // scene is current.
    ~rl_scene() override;
    void release() override;

    // Instances join the first group when they are constructed, lights the
    // second, and entities added by scene operation 8 the third. The scene
    // owns them.
    rl_visibility_group* instance_group = nullptr;
    rl_visibility_group* light_group = nullptr;
    rl_visibility_group* third_group = nullptr;
    std::atomic<int32_t> instance_count{0};
    std::atomic<int32_t> light_count{0};
    // The cached draw state of the scene renderer: a history byte and index.
    uint8_t pipeline_history = 0;
    int32_t history_index = -1;
    rl_scene_tone tone;
};

/// A new scene from the renderer allocator (16-byte aligned); null when the
/// allocator has no room.
rl_scene* rl_scene_create();
/// Resets the cached draw state: the history byte to 0, the index to -1.
void rl_scene_reset_draw_cache(rl_scene* scene);
/// Scenes alive now and the most that were alive at once.
int32_t rl_scene_live_count();
int32_t rl_scene_peak_count();
