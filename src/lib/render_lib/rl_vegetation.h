// Vegetation drawn as clone mesh instances: building an instance's record
// set from the compressed records of an undergrowth patch, its fade window
// and draw test, the process-wide distance scales, and the per-frame
// distance update of a tree group. The sets are built on the thread that
// owns the scene; the window and the draw test run in gathering.
#pragma once

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

class rl_clone_mesh_instance;
class rl_material_map;
class rl_mesh;
struct rl_tree_group;

/// Sixteen signed values: rows and tints x 2^-13 (r0 r0 r0 red, r1 r1 r1
/// green, r2 r2 r2 blue), the position x 2^-10 and one value unused.
struct rl_clone_compressed_record {
    int16_t values[16];
};

/// The one LOD of a built set: fade-out from 50 to 52 metres.
struct rl_clone_lod;
const rl_clone_lod& rl_clone_shared_lod();

/// Builds the instance's records (n x 64 bytes from the locked heap) and its
/// bounds. False with nothing changed unless mesh, map and records are
/// given and n is positive; false with a record count of 0 when the records
/// cannot be allocated.
bool rl_clone_instance_build_set(rl_clone_mesh_instance* instance, rl_mesh* mesh, const rl_material_map* map,
                                 const rl_clone_compressed_record* records, int32_t n);
/// Stores the instance's fade window: the fade-in pair of the first LOD and
/// the fade-out pair of the last (scaled, capped by the far limits), / 255,
/// clamped to [0, 1], an equal pair widened by 2/255.
void rl_clone_instance_fade_window(rl_clone_mesh_instance* instance, int32_t ignored);
/// Whether the instance is near enough to draw (both LOD outs 0); true
/// without a render state or camera.
bool rl_clone_instance_draw_test(rl_clone_mesh_instance* instance, int32_t* first_lod, int32_t* last_lod);
/// The squared distances from a point to the box's near and far corners
/// (near 0 inside the box).
void rl_box_distances_squared(float* near_distance, float* far_distance, const vector3& box_min, const vector3& box_max,
                              const vector3& point);

/// The process-wide scales: fade-in and distance (1.0 each), the last-LOD
/// multiplier (3.0) and the undergrowth's three values (1.0, 0.7, 0.5).
struct rl_clone_scales {
    float fade_in = 1.0f;
    float distance = 1.0f;
    float last_lod_multiplier = 3.0f;
    float undergrowth[3] = {1.0f, 0.7f, 0.5f};
};
const rl_clone_scales& rl_clone_get_scales();
void rl_clone_set_fade_scales(float fade_in, float distance);
void rl_undergrowth_set_scales(float a, float b, float c);

/// Once per frame for an enabled group with members: the fixed distance
/// to every member when the group has one, then each member's per-frame
/// update.
void rl_tree_group_update_distances(rl_tree_group* group);
