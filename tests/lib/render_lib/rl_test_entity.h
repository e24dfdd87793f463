// Scene members for the renderer's tests: an entity that counts its
// releases (and can queue one more scene operation when released), and a
// scene with its three visibility groups, made current for the test.
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/render_lib/rl_scene.h"
#include "lib/render_lib/rl_scene_entity.h"
#include "lib/render_lib/rl_scene_ops.h"
#include "lib/render_lib/rl_visibility_group.h"

struct rl_test_entity : rl_scene_entity {
    // A test's entities die before its scene: they leave their group.
    ~rl_test_entity() override
    {
        if (group != nullptr) {
            rl_visibility_group_remove(group, this);
        }
    }
    void release() override
    {
        releases.fetch_add(1, std::memory_order_relaxed);
        if (queue_on_release != UINT32_MAX) {
            rl_scene_op_queue(queue_on_release, queue_pointer);
        }
    }

    std::atomic<int32_t> releases{0};
    uint32_t queue_on_release = UINT32_MAX;
    void* queue_pointer = nullptr;
};

/// A current scene whose three groups hold `capacity` members each.
class rl_test_scene {
public:
    explicit rl_test_scene(int32_t capacity = 8)
    {
        scene = rl_scene_create();
        for (rl_visibility_group** group : {&scene->instance_group, &scene->light_group, &scene->third_group}) {
            if (*group == nullptr) {
                *group = rl_visibility_group_create();
            }
            rl_visibility_group_init(*group, capacity);
        }
        rl_set_current_scene(scene);
    }
    ~rl_test_scene()
    {
        rl_scene_ops_flush();
        scene->release();
    }
    rl_test_scene(const rl_test_scene&) = delete;
    rl_test_scene& operator=(const rl_test_scene&) = delete;

    rl_scene* scene = nullptr;
};
