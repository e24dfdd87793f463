// Frusta: sets of up to twelve planes with a grouped copy for tests of four
// planes at a time (SSE), their builders from a projection, from fields of
// view or from orthographic sizes, their corners and bounds, the volume a
// frustum sweeps along a light direction, and point, sphere and box tests.
//
// Plane normals point out of the frustum: a point is outside a plane when
// n.p + d > 0. The plane list holds eleven planes; the grouped copy's first
// vector shares its storage with a twelfth plane entry, so planes beyond
// the eleventh exist only grouped. In the grouped copy a missing plane is
// (0, 0, 0, -100000), which no test reports as outside. The tests read the
// grouped copy, which the builders keep current; after writing planes by
// hand, call frustum_group_planes.
//
// A frustum is used by one thread at a time.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

#include "lib/jolib/util/math/math_types.h"

constexpr int32_t RL_FRUSTUM_LIST_PLANES = 11;
constexpr int32_t RL_FRUSTUM_MAX_PLANES = 12;
constexpr float RL_FRUSTUM_FILLER_D = -100000.0f;

// The planes of a camera frustum, in order.
enum rl_frustum_plane : int32_t {
    RL_FRUSTUM_LEFT = 0,
    RL_FRUSTUM_TOP = 1,
    RL_FRUSTUM_RIGHT = 2,
    RL_FRUSTUM_BOTTOM = 3,
    RL_FRUSTUM_FAR = 4,
    RL_FRUSTUM_NEAR = 5,
};

// Flags of frustum_box_classify.
constexpr uint32_t RL_FRUSTUM_BOX_INSIDE = 0x1;   // inside every plane
constexpr uint32_t RL_FRUSTUM_BOX_OUTSIDE = 0x2;  // entirely outside some plane

struct rl_frustum {
    // Planes 0-10 (nx, ny, nz, d), then the grouped copy: three groups of
    // four planes, each as the four x, y, z and d components.
    alignas(16) float storage[(RL_FRUSTUM_LIST_PLANES + RL_FRUSTUM_MAX_PLANES) * 4];
    uint8_t dirty;
    int32_t count;
    int32_t capacity;
    vector3 apex;  // the position it was built from

    float* plane_at(int32_t index) { return storage + index * 4; }
    const float* plane_at(int32_t index) const { return storage + index * 4; }
    const float* grouped(int32_t vector) const { return storage + (RL_FRUSTUM_LIST_PLANES + vector) * 4; }
};

/// No planes, dirty, the given capacity; the grouped copy all filler.
void frustum_init(rl_frustum* frustum, int32_t capacity);
/// Writes a plane (index below 12) and marks the frustum dirty.
void frustum_set_plane(rl_frustum* frustum, int32_t index, const plane& p);
/// Rebuilds the grouped copy from planes 0-11 (missing ones as filler) and
/// clears dirty; answers the count.
int32_t frustum_group_planes(rl_frustum* frustum);

/// From a projection P: side planes through the apex and the points
/// pos + fvec +- rvec sx +- uvec sy with sx = P22/P00, sy = P22/P11; far and
/// near planes. With P00 or P11 zero, or degenerate planes, no planes.
void frustum_build(rl_frustum* frustum, const vector3& pos, const matrix33& orient, const matrix44& projection,
                   float near_distance, float far_distance);
void frustum_build_orthographic(rl_frustum* frustum, const vector3& pos, const matrix33& orient, float half_width,
                                float half_height, float near_distance, float far_distance);
void frustum_build_from_fov(rl_frustum* frustum, const vector3& pos, const matrix33& orient, float horizontal_degrees,
                            float vertical_degrees, float near_distance, float far_distance);

/// Index 0 the apex; 1-4 the far corners and 5-8 the near corners, in the
/// same order around the frustum (left-top, top-right, right-bottom,
/// bottom-left). A camera frustum (six planes) is needed; otherwise the apex.
void frustum_corners(const rl_frustum* frustum, vector3* out, int32_t index);
/// A box containing the apex and the four far corners.
void frustum_bounds(const rl_frustum* frustum, bbox* out);
/// The volume swept by the frustum along the light direction (towards the
/// light), in which shadow casters lie: the faces that do not face the
/// light, the silhouette edges moved along the direction, and a cap through
/// apex + direction x distance. With `with_near` the near face takes part.
void frustum_caster_volume(const rl_frustum* frustum, rl_frustum* out, const vector3& light_direction, float distance,
                           bool with_near);

/// True when n.p + d < 0 for every plane in use (list form); true without
/// planes.
bool frustum_point_inside(const rl_frustum* frustum, const vector3& point);
/// True when the centre lies farther than the radius outside some plane.
bool frustum_sphere_outside(const rl_frustum* frustum, const vector4& sphere);
bool frustum_sphere_outside_radius(const rl_frustum* frustum, const vector3& centre, float radius);
/// True when the box's farthest corner along every normal is inside (<= 0).
bool frustum_box_inside(const rl_frustum* frustum, const vector3& min, const vector3& max);
/// True when the box's nearest corner along some normal is outside (>= 0).
bool frustum_box_outside(const rl_frustum* frustum, const vector3& min, const vector3& max);
/// Both answers above for a box given as centre and half extents.
uint32_t frustum_box_classify(const rl_frustum* frustum, const vector3& centre, const vector3& half_extents);
/// Inside every plane, judged by the bounding sphere or the projected
/// radius, whichever is smaller.
bool frustum_box_fully_inside(const rl_frustum* frustum, const vector3& centre, float radius,
                              const vector3& half_extents);
/// Entirely outside some plane, judged by the bounding sphere or the
/// projected radius, whichever is smaller.
bool frustum_box_culled(const rl_frustum* frustum, const vector3& centre, float radius, const vector3& half_extents);
/// The box tests for a box record.
bool frustum_bbox_inside(const rl_frustum* frustum, const bbox& box);
bool frustum_bbox_outside(const rl_frustum* frustum, const bbox& box);
/// List form: true when the box (in its own space, placed by a rigid
/// transform) lies outside some plane.
bool frustum_transformed_box_test(const rl_frustum* frustum, const vector3& min, const vector3& max,
                                  const matrix43& placement);

/// The plain per-plane loops over the plane list: the reference the grouped
/// tests are checked and measured against.
uint32_t frustum_box_classify_reference(const rl_frustum* frustum, const vector3& centre, const vector3& half_extents);
bool frustum_box_culled_reference(const rl_frustum* frustum, const vector3& centre, float radius,
                                  const vector3& half_extents);
