// A light of the scene. For now the pooled class with the fields the scene
// and the renderer's light-volume marking set (type, colour, radii, cone
// angle, tube length, flags and volume objects); lighting itself comes with
// the lighting issue. A light joins its scene's light group when it is
// constructed and leaves it when it is destroyed (scene operations 1 and 3).
#pragma once

#include <cstdint>

#include "lib/render_lib/rl_factory.h"
#include "lib/render_lib/rl_scene_entity.h"

// Light types.
constexpr int32_t RL_LIGHT_SPHERE = 0;
constexpr int32_t RL_LIGHT_CONE = 1;
constexpr int32_t RL_LIGHT_TUBE = 2;
constexpr int32_t RL_LIGHT_POINT = 3;  // drawn as a sphere
constexpr int32_t RL_LIGHT_DEFAULT = 4;

// Bits of rl_light::light_flags.
constexpr uint32_t RL_LIGHT_SECOND_VOLUME_BLOCK = 0x400;  // the second volume marks with its own block

class rl_light;

/// An object that draws a light's volume itself.
class rl_light_volume_object {
public:
    virtual ~rl_light_volume_object() = default;
    virtual void draw(const matrix43& transform) = 0;
};

class rl_light : public rl_pooled<rl_light, rl_scene_entity> {
public:
    static rl_factory_registration& registration();
    rl_light();
    ~rl_light() override;

    int32_t type = RL_LIGHT_SPHERE;
    vector4 color = {1.0f, 1.0f, 1.0f, 1.0f};
    float inner_radius = 0.0f;
    float outer_radius = 0.0f;  // the volume's radius
    float cone_angle = 0.0f;    // radians
    float tube_length = 0.0f;
    uint32_t light_flags = 0;
    float fade_distance = 0.0f;  // 0: the light does not fade out
    rl_light_volume_object* custom_volume = nullptr;
    rl_light_volume_object* second_volume = nullptr;
    // The shadow cache: the transform's checksum, the cache slot (-2: none),
    // the state (0, 1 or 2), the shadow generation it was stamped with and
    // two flags.
    int32_t shadow_checksum = 0;
    int32_t shadow_slot = -2;
    int32_t shadow_state = 0;
    uint8_t shadow_stamp = 0;
    uint8_t shadow_needs_update = 0;
    uint8_t shadow_had_slot = 0;
};

/// An object from the class's pool; null when the pool is empty.
rl_light* rl_light_alloc();
/// The light's position, a new local box (centred on the origin with the
/// half extents given) and the bounds-changed steps after each.
void rl_light_set_position(rl_light* light, const vector3& position);
void rl_light_set_local_bounds(rl_light* light, float radius, const vector3& half_extents);

/// The light-volume shapes, drawn with the current technique. For now each
/// records its call and draws nothing.
void rl_light_volume_draw_sphere(const matrix43& transform, float radius);
void rl_light_volume_draw_cone(const matrix43& transform, float radius, float angle);
void rl_light_volume_draw_capsule(const matrix43& transform);
/// Refreshes a lighting resource (0 or 1) after a target change; for now
/// records its call.
void rl_light_resources_refresh(int32_t index);
