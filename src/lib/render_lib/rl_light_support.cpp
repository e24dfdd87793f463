#include "lib/render_lib/rl_light_support.h"

#include <cmath>
#include <cstring>

#include "lib/render_lib/rl_light.h"
#include "lib/render_lib/rl_shadow_system.h"

namespace {

constexpr float k_max_spot_angle = 1.5707964f;

// Sets the local box (centred at `centre` with the half extents) and the
// radius, then the bounds-changed steps.
void set_bounds(rl_light* light, const vector3& centre, const vector3& half, float radius)
{
    light->local_center = centre;
    light->local_half_extents = half;
    light->local_radius = radius;
    rl_scene_entity_bounds_changed(light);
}

}  // namespace

void rl_light_update_local_bounds(rl_light* light)
{
    const float r = light->outer_radius;
    switch (light->type) {
        case RL_LIGHT_CONE:
            if (light->cone_angle <= k_max_spot_angle) {
                const float w = std::fmin(r, r * std::tan(light->cone_angle));
                const vector3 half = {w, w, r * 0.5f};
                set_bounds(light, {0.0f, 0.0f, r * 0.5f}, half, vector3_length(half));
                return;
            }
            [[fallthrough]];
        case RL_LIGHT_SPHERE:
        case RL_LIGHT_POINT:
            set_bounds(light, {0.0f, 0.0f, 0.0f}, {r, r, r}, r);
            return;
        case RL_LIGHT_TUBE: {
            const vector3 half = {r, r, light->tube_length * 0.5f + r};
            set_bounds(light, {0.0f, 0.0f, 0.0f}, half, vector3_length(half));
            return;
        }
        default:
            return;
    }
}

void rl_light_check_shadow_cache(rl_light* light)
{
    static_assert(sizeof(matrix43) == 12 * sizeof(uint32_t));
    uint32_t words[12];
    std::memcpy(words, &light->transform, sizeof(words));
    uint32_t sum = 0;
    for (uint32_t w : words) {
        sum += w;
    }
    const int32_t checksum = int32_t(sum);
    if (checksum != light->shadow_checksum) {
        light->shadow_state = 0;
        light->shadow_stamp = rl_shadow_generation();
        light->shadow_needs_update = 1;
        light->shadow_had_slot = light->shadow_slot != -2 ? 1 : 0;
        light->shadow_slot = -2;
    }
    light->shadow_checksum = checksum;
}

void rl_light_shadow_maps_needed(const rl_light* light, bool* first, bool* second)
{
    *first = light->shadow_state != 0;
    *second = light->shadow_state != 1;
}

void rl_sincos4(float sines[4], float cosines[4], const float angles[4])
{
    for (int32_t i = 0; i < 4; ++i) {
        const float x = angles[i];
        const float scaled = x * 0.63661975f;
        // Angles too large for the quadrant count (or not finite) stay
        // unreduced rather than overflow the conversion.
        const float rounded = scaled + (scaled < 0.0f ? -0.5f : 0.5f);
        const int32_t q = std::fabs(rounded) < 2.0e9f ? int32_t(rounded) : 0;
        const float y = x - float(q) * 1.5707963f - float(q) * 7.54979e-8f;
        const float y2 = y * y;
        const float s = y + y * y2 * (-0.16666652f + y2 * (0.008332076f + y2 * -0.0001950727f));
        const float c = 1.0f + y2 * (-0.49999902f + y2 * (0.041656695f + y2 * -0.0013602249f));
        const uint32_t qs = uint32_t(q);
        const uint32_t qc = qs + 1;
        float sine = (qs & 1u) == 0 ? s : c;
        float cosine = (qc & 1u) == 0 ? s : c;
        if ((qs & 2u) != 0) {
            sine = -sine;
        }
        if ((qc & 2u) != 0) {
            cosine = -cosine;
        }
        sines[i] = sine;
        cosines[i] = cosine;
    }
}
