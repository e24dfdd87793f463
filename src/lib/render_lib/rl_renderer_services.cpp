#include "lib/render_lib/rl_renderer_services.h"

#include <cstring>

void rl_scene_tone_defaults(rl_scene_tone* tone)
{
    *tone = rl_scene_tone{
        1, {0.2125f, 0.7154f, 0.0721f}, 0, {1.0f, 1.0f, 4.0f, 1.5f, 0.12f, 1.0f, 1.0f, 0.3f, 0.01f, 0.4f}};
}

bool rl_cubemap_order(const rl_cubemap_order_entry& a, const rl_cubemap_order_entry& b)
{
    if (a.priority != b.priority) {
        return a.priority < b.priority;
    }
    return vector3_length_squared(a.relative_position) < vector3_length_squared(b.relative_position);
}

uint32_t return_u32_field_12(const void* record)
{
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + 12, sizeof value);
    return value;
}
