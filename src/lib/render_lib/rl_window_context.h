// A window context: one output surface, its size, render scale and aspect
// ratio, and the shadow-map size and anti-aliasing level the renderer keeps
// in it. The platform
// context (rl_generic_window_context) adds the swap chain, the views and
// the targets.
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_base_object.h"

class rl_window_context : public rl_base_object {
public:
    // Width and height are raised to at least 1.
    rl_window_context(int32_t window_width = 1280, int32_t window_height = 720);
    void release() override;
    // Presents the swap chain (the platform context's); a device result,
    // 0 here.
    virtual int32_t present() { return 0; }
    // Binds the context to a window (the platform context's); false here.
    virtual bool bind_to_window(void* window, int32_t window_flags)
    {
        (void)window;
        (void)window_flags;
        return false;
    }

    int32_t flags = 0;  // bit 0: the context owns its swap chain
    int32_t width;      // the fourth 32-bit word of the object
    int32_t height;
    float render_scale_x = 0.625f;
    float render_scale_y = 0.625f;
    int32_t scaled_width;
    int32_t scaled_height;
    int32_t shadow_map_width = 2;
    int32_t shadow_map_height = 2;
    int32_t aa_level = 0;  // the anti-aliasing level, kept twice
    int32_t aa_level_copy = 0;
    float aspect_ratio;
    float following_value = 1.0f;  // what divide_aspect divides the aspect ratio by
    int32_t origin_x = 0;
    int32_t origin_y = 0;
    int32_t origin_z = 0;
    uint8_t flag = 0;
    int32_t output_width;
    int32_t output_height;
};

/// A window context from the renderer allocator; null without room.
rl_window_context* rl_window_context_create(int32_t width, int32_t height);
