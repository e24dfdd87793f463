// A bounds-only instance that asks the GPU visibility queries whether a box
// is visible: its box and sample threshold; the query side comes with the
// visibility issue.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_renderable_instance.h"

class rl_visibility_test_proxy : public rl_pooled<rl_visibility_test_proxy, rl_renderable_instance> {
public:
    static rl_factory_registration& registration();
    void render(uint32_t) override {}
    void draw() override {}

    int32_t threshold = 0;  // visible once a query reports more samples
};

/// An object from the class's pool; null when the pool is empty.
rl_visibility_test_proxy* rl_visibility_test_proxy_create();
/// The box (world-space min and max) becomes the proxy's world bounds
/// exactly: identity rotation, position at the box centre, local bounds on
/// the origin with the box's half extents; the bounds-changed steps run.
void rl_visibility_test_proxy_set_box(rl_visibility_test_proxy* proxy, const vector3& min, const vector3& max);
void rl_visibility_test_proxy_set_threshold(rl_visibility_test_proxy* proxy, int32_t samples);
