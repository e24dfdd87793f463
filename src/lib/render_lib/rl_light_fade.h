// The light fade scales of the render context's environment: two near and
// three far factors by which lights fade out with distance, chosen by the
// scene detail. For now only stored; the forward lights read them when they
// arrive. Main thread sets, the render thread reads.
#pragma once

struct rl_light_fade_scales {
    float near_scales[2] = {1.0f, 1.0f};
    float far_scales[3] = {1.0f, 1.0f, 1.0f};
};

void rl_light_fade_scales_set(const rl_light_fade_scales& scales);
const rl_light_fade_scales& rl_light_fade_scales_get();
