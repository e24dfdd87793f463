// The graphics device's start-up parameters over a test renderer's
// allocator, for the tests that start the game's device on the null GPU.
#pragma once

#include <cstdint>

#include "game/gamewide/graphics_device.h"
#include "lib/render_lib/rl_test_renderer.h"

inline rl_init_settings graphics_device_test_params(rl_test_renderer& r, int32_t width = 1280, int32_t height = 720)
{
    rl_init_settings p;
    p.width = uint32_t(width);
    p.height = uint32_t(height);
    p.allocator = &r.allocator;
    p.material_allocator = &r.allocator;
    p.instance_data_allocator = &r.allocator;
    return p;
}

// A test renderer left for the device to start, with the game's capacities,
// at a small size that keeps the null device's clears quick.
inline rl_test_options graphics_device_test_renderer_options(uint32_t width = 320, uint32_t height = 180)
{
    rl_test_options o;
    o.start = false;
    o.game_capacities = true;
    o.width = width;
    o.height = height;
    return o;
}
