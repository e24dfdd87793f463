// The renderer's instance of a tree and the groups they are updated in.
// For now the pooled class with its name, key and factory pair; the drawing
// comes with the issue of its subsystem.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_renderable_instance.h"

class rl_tree_instance : public rl_pooled<rl_tree_instance, rl_renderable_instance> {
public:
    static rl_factory_registration& registration();
    void render(uint32_t) override {}
    void draw() override {}
};

/// An object from the class's pool; null when the pool is empty.
rl_tree_instance* rl_tree_instance_create();

/// The tree instance's per-frame update; for now it records its call.
void rl_tree_instance_frame_update(rl_tree_instance* instance);

/// A group of tree instances the growth renderer updates once per frame.
struct rl_tree_group {
    rl_tree_instance** members = nullptr;
    int32_t count = 0;
    uint8_t enabled = 1;
    uint8_t fixed_distance_on = 0;
    float fixed_distance = 0.0f;
    uint8_t done = 0;  // cleared at the start of each frame
};
