// Decal records of renderable instances. For now a small fixed pool of
// records with a kind and a sort key, the registry of decal ids, and the
// attachment requests that wait for scene operation 4 while deferred; the
// projected geometry and the decal renderers come with the mesh issue.
//
// Main thread (the thread that owns the scene).
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

class rl_renderable_instance;

constexpr int32_t RL_DECAL_RECORDS = 64;
constexpr int32_t RL_DECAL_REQUESTS = 16;

/// What a decal is made from.
struct rl_decal_description {
    uint8_t kind;
    float sort_key;
};

/// One decal; in its instance's ring while it has an owner.
struct rl_decal {
    rl_decal* prev;
    rl_decal* next;
    rl_renderable_instance* owner;
    int32_t id;
    uint8_t kind;
    float sort_key;
    bool in_use;
    // The projection, which the decal pass hands the shaders as engine
    // constants 50-57: the box in the owner's space (position, normalised
    // rows and their lengths, scaled by the growth), its size, the texture
    // rectangle (u start, u end, v end, v start) and the colour with the
    // fade's alpha.
    vector3 position = {0.0f, 0.0f, 0.0f};
    vector3 rows[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    vector3 axis_scales = {1.0f, 1.0f, 1.0f};
    float current_scale = 1.0f;
    vector3 box_size = {1.0f, 1.0f, 1.0f};
    float texture_rect[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float alpha = 1.0f;
    int32_t start_time = 0;  // ms of the renderer's frame clock
};

/// An attachment recorded while scene operations were deferred.
struct rl_decal_request {
    rl_renderable_instance* instance;
    rl_decal_description description;
    int32_t id;
    bool in_use;
};

/// A record for the description placed by the transform; null when none is
/// free.
rl_decal* rl_decal_create(const rl_decal_description& description, const matrix43& transform);
/// Gives a record back (it must be out of its ring).
void rl_decal_release(rl_decal* decal);
/// Files the decal under an id.
void rl_decal_register_id(rl_decal* decal, int32_t id);
bool rl_decal_id_in_use(int32_t id);
/// Releases every decal of an id (scene operation 5 carries the id).
void rl_decal_release_id(int32_t id);
/// Records an attachment and queues scene operation 4 with it; answers the
/// id, or -1 when no request record is free.
int32_t rl_decal_request_attach(rl_renderable_instance* instance, const rl_decal_description& description, int32_t id);
/// Scene operation 4: makes the recorded attachment and frees the request.
void rl_decal_complete_attachment(rl_decal_request* request);
/// Ages the decals of a ring (nothing yet: decals do not fade).
void rl_decal_age(rl_decal* first);
/// Free records (for tests and statistics).
int32_t rl_decal_free_count();

/// The decal system's per-frame step of the main view; for now it records
/// its call.
void rl_decal_system_frame_step();
