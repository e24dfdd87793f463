// Rigid bodies by handle: the game's object code makes its bodies here and
// refers to them by a small integer (0 to 4,999) instead of a pointer. Also
// the physics world they live in and the two physics state queries the
// object model asks.
//
// For now: spheres, capsules and boxes in one world made on first use,
// added at once (no batches, no deferred shape changes, no body ids), and
// no pairings recorded for objects. Main thread only.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"
#include "lib/jolib/util/math/math_types.h"

class hkpRigidBody;
class hkpWorld;

constexpr int32_t HAVOK_BODY_COUNT = 5000;
constexpr int32_t HAVOK_BODY_NONE = -1;
// The collision filter of a body that collides with nothing.
constexpr uint32_t HAVOK_FILTER_IDLE = 0x80002;

enum havok_shape_kind : int32_t {
    HAVOK_SHAPE_SPHERE = 1,
    HAVOK_SHAPE_CAPSULE = 2,
    HAVOK_SHAPE_BOX = 3,
    HAVOK_SHAPE_CYLINDER = 4,
    HAVOK_SHAPE_TABLE = 5,
};

// havok_body_desc::flags.
constexpr uint32_t HAVOK_BODY_FLAG_INERTIA_GIVEN = 0x1;
constexpr uint32_t HAVOK_BODY_FLAG_FIXED = 0x2;
constexpr uint32_t HAVOK_BODY_FLAG_KEYFRAMED = 0x4;

/// What a body is made from (the caller fills it for each creation).
struct havok_body_desc {
    uint32_t filter_info = 0;
    vector3 position{0.0f, 0.0f, 0.0f};
    matrix33 orientation{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    vector3 box_size{1.0f, 1.0f, 1.0f};  // full extents (box)
    vector3 point_a{0.0f, 0.0f, 0.0f};   // capsule ends
    vector3 point_b{0.0f, 0.0f, 0.0f};
    float radius = 0.5f;
    float max_linear_velocity = 200.0f;
    float max_angular_velocity = 200.0f;
    float angular_damping = 0.05f;
    float linear_damping = 0.0f;
    float mass = 1.0f;
    float friction = 0.5f;
    float restitution = 0.4f;
    object_handle owner = OBJECT_HANDLE_NONE;  // body property 1
    int32_t object_type_id = 255;              // body property 2 unless 255
    int32_t shape_kind = HAVOK_SHAPE_BOX;      // havok_shape_kind
    uint32_t flags = 0;                        // HAVOK_BODY_FLAG_*
    vector3 box_offset{0.0f, 0.0f, 0.0f};      // box centre from the body origin
};

// Body properties (the key of the owning object's handle, of its type id).
constexpr uint32_t HAVOK_PROPERTY_OWNER = 1;
constexpr uint32_t HAVOK_PROPERTY_TYPE_ID = 2;

// The physics world, made on first use.
hkpWorld* physics_world();
// True while the world steps; for now the game does not step it here.
bool physics_is_stepping();
// Drops every pairing recorded for the object; for now none is recorded.
void physics_forget_object(object_handle handle);

// A new body in the world, or -1 (no free handle, an unknown shape kind).
// Non-finite positions and orientations in the description are replaced by
// the origin and the identity.
int32_t havok_body_create(havok_body_desc* desc);
// Takes the body out of the world and frees the handle; bad handles are
// ignored.
void havok_body_destroy(int32_t handle);
// The body of a handle, null for a bad or free one.
hkpRigidBody* havok_body_get(int32_t handle);
// The filter info; HAVOK_FILTER_IDLE for a bad handle.
uint32_t havok_body_get_filter_info(int32_t handle);
// restore false: saves the body's filter in *saved and gives it the idle
// filter (unless it has it already); restore true: gives the saved filter
// back when it differs.
void havok_body_filter_switch(hkpRigidBody* body, uint32_t* saved, bool restore);
// Changes the motion type when it differs (a body becoming dynamic is woken).
void havok_body_set_motion_type(int32_t handle, int32_t type);
// Wakes a body that is not fixed and zeroes both velocities.
void havok_body_zero_velocity(int32_t handle);
// Move a body; ignored while the world steps and for bad handles.
void havok_body_set_transform(int32_t handle, const vector3& position, const matrix33& orientation);
void havok_body_set_position(int32_t handle, const vector3& position);
void havok_body_set_rotation(int32_t handle, const matrix33& orientation);
// Zero for a bad handle.
vector3 havok_body_get_linear_velocity(int32_t handle);
vector3 havok_body_get_angular_velocity(int32_t handle);
void havok_body_set_linear_velocity(int32_t handle, const vector3& velocity);
void havok_body_set_angular_velocity(int32_t handle, const vector3& velocity);
// Position and orientation of a body; false for a bad handle.
bool havok_body_get_transform(int32_t handle, vector3* position, matrix33* orientation);
