// The scene's visibility manager. For now it keeps the ring of
// render-to-texture passes the scene links in, the view the scene renderer
// hands it (camera with its culling planes, viewport, render origin and
// matrices) with the view bits, and a visibility pass that gives every face
// of the ring's active passes a query slot and fills the category lists from
// the scene's groups by render layer without culling (every instance is
// visible in every view and query); culling comes with the visibility
// issue. Changed on the thread that owns the scene.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"
#include "lib/render_lib/rl_base_object.h"
#include "lib/render_lib/rl_frustum.h"

class rl_camera;
class rl_scene;
class rl_render_to_texture_pass;
struct rl_category_list;

constexpr int32_t RL_VISIBILITY_LIST_SLOTS = 9;
// The grouped planes of the camera's two frusta (twelve vectors each).
constexpr int32_t RL_VISIBILITY_CULLING_VECTORS = 24;
constexpr int32_t RL_VISIBILITY_QUERIES = 32;
// Query flags: every query, the pass's query flag, the face's far override,
// and a pass's extra query value.
constexpr uint32_t RL_QUERY_FLAGS_BASE = 24;
constexpr uint32_t RL_QUERY_FLAG_PASS = 2;
constexpr uint32_t RL_QUERY_FLAG_FAR_OVERRIDE = 4;
constexpr uint32_t RL_QUERY_FLAG_EXTRA = 0x84;

/// The query of one render-to-texture face: its frustum, position and far
/// distance, mask and flags, and the visibility bit it writes (1 << slot).
struct rl_visibility_query {
    rl_render_to_texture_pass* pass;
    int32_t face;
    rl_frustum frustum;
    vector3 position;
    float far_distance;
    uint32_t mask;
    uint32_t flags;
    int32_t extra_value;
    uint32_t bit;
};

class rl_generic_visibility_manager : public rl_base_object {
public:
    // Frees itself through the renderer allocator.
    void release() override;

    rl_render_to_texture_pass* passes = nullptr;  // the ring's head
    int32_t pass_count = 0;
    rl_camera* camera = nullptr;
    rl_scene* scene = nullptr;
    // The camera's culling planes and its near, far, second far distances
    // and vertical field of view, as set_view_camera copied them.
    float culling_vectors[RL_VISIBILITY_CULLING_VECTORS][4] = {};
    float camera_values[4] = {};
    int32_t viewport[4] = {};
    vector3 render_origin = {0.0f, 0.0f, 0.0f};
    matrix44 matrices[3];
    // The view bits entities are tested against, the mask gathering uses
    // and the mask computed for the secondary pass.
    uint32_t primary_view_bit = 0x1;
    uint32_t secondary_view_bit = 0x2;
    uint32_t gather_mask = 0x1;
    uint32_t computed_mask = 0x2;
    uint32_t shadow_cascade_mask = 0xF0;  // the view bits of the four shadow cascades
    // The nine category lists the visibility pass fills (null slots stay
    // empty) and the counts of its two results.
    rl_category_list* lists[RL_VISIBILITY_LIST_SLOTS] = {};
    rl_category_list* light_list = nullptr;
    uint32_t visible_count = 0;
    uint32_t second_visible_count = 0;
    // The faces' queries of the last visibility pass and their bits.
    rl_visibility_query queries[RL_VISIBILITY_QUERIES];
    int32_t query_count = 0;
    uint32_t query_bits = 0;
};

/// Copies the camera's culling planes (its frusta are brought up to date
/// first) and four values, and points the manager at the camera and scene.
void rl_visibility_manager_set_camera(rl_generic_visibility_manager* manager, rl_camera* camera, rl_scene* scene);
/// Gives every face of the ring's enabled and active passes a query slot
/// (its bit written to the face's visibility bits); faces past the 32nd get
/// bits 0 and warning 0x8000. Run by the visibility pass.
void rl_visibility_manager_take_queries(rl_generic_visibility_manager* manager);

/// The visibility pass: the queries are taken, then every member of the
/// scene's instance group goes to list slot 1 (render layer 1), 5 (layer 5)
/// or 7 (layer 7), every member of the light group to slot 2, and is marked
/// visible in the primary and secondary view bits and the query bits. A
/// full list sets warning 0x1000.
void rl_visibility_manager_run(rl_generic_visibility_manager* manager);

/// A manager from the renderer allocator, initialised; null without room.
rl_generic_visibility_manager* rl_visibility_manager_create();
/// Links the pass at the tail of the ring (or as its only element) and
/// counts it. A pass already in a ring is left where it is.
void rl_visibility_manager_add_render_to_texture_pass(rl_generic_visibility_manager* manager,
                                                      rl_render_to_texture_pass* pass);
/// Unlinks the pass from this manager's ring; nothing for a pass that is not
/// in it. A pass leaves its ring by itself when it is destroyed.
void rl_visibility_manager_remove_render_to_texture_pass(rl_generic_visibility_manager* manager,
                                                         rl_render_to_texture_pass* pass);
