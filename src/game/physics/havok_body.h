// Rigid bodies by handle and by id. The game's object code makes its bodies
// here and names them by a handle (0 to 4,999) into the body table; every
// rigid body the game makes (also ragdoll, vehicle and static bodies)
// carries a body id in property 8: slot 0-5,499 in the low 16 bits and a
// generation (never 0) in the high 16, so a stale id resolves to nothing.
//
// While the world steps, changes it must not see wait (shape changes, making
// dynamic, filter updates) or are dropped (rotation and transform setters).
// Main thread only; the world's callbacks may read bodies during the step.
#pragma once

#include <cstdint>

#include "lib/gamelib/world/ebn_object.h"
#include "lib/jolib/util/math/math_types.h"

class hkpRigidBody;
struct hkpRigidBodyCinfo;

using havok_body_handle = int32_t;
using havok_body_id = int32_t;

constexpr int32_t HAVOK_BODY_COUNT = 5000;
constexpr int32_t HAVOK_BODY_ID_SLOTS = 5500;
constexpr int32_t HAVOK_BODY_NONE = -1;
constexpr int32_t HAVOK_BODY_BATCH_SIZE = 2000;
constexpr int32_t HAVOK_MAKE_DYNAMIC_QUEUE_SIZE = 128;
constexpr int32_t HAVOK_SHAPE_CHANGE_QUEUE_SIZE = 100;

enum havok_shape_kind : int32_t {
    HAVOK_SHAPE_SPHERE = 1,
    HAVOK_SHAPE_CAPSULE = 2,
    HAVOK_SHAPE_BOX = 3,
    HAVOK_SHAPE_CYLINDER = 4,
    HAVOK_SHAPE_TABLE = 5,  // a shape-table entry
};

// havok_body_desc::flags.
constexpr uint32_t HAVOK_BODY_FLAG_INERTIA_GIVEN = 0x1;
constexpr uint32_t HAVOK_BODY_FLAG_FIXED = 0x2;
constexpr uint32_t HAVOK_BODY_FLAG_KEYFRAMED = 0x4;

// Per-child filter words for a shape-table body: `count` words.
struct havok_filter_list {
    const uint32_t* infos;
    int32_t count;
};

/// What a body is made from (the caller fills it for each creation; the
/// creation may rewrite it, see havok_body_create).
struct havok_body_desc {
    uint32_t filter_info = 0;
    vector3 position{0.0f, 0.0f, 0.0f};
    matrix33 orientation = matrix33_identity;
    vector3 box_size{1.0f, 1.0f, 1.0f};  // full extents (box)
    vector3 point_a{0.0f, 0.0f, 0.0f};   // capsule and cylinder ends
    vector3 point_b{0.0f, 0.0f, 0.0f};
    float radius = 0.5f;
    float max_linear_velocity = 200.0f;
    float max_angular_velocity = 200.0f;
    float angular_damping = 0.05f;
    float linear_damping = 0.0f;
    float mass = 1.0f;
    float friction = 0.5f;
    float restitution = 0.4f;
    object_handle owner = OBJECT_HANDLE_NONE;  // property 1
    int32_t object_type_id = 255;              // property 2 unless 255
    int32_t shape_kind = HAVOK_SHAPE_BOX;      // havok_shape_kind
    uint8_t material_id = 0;                   // property 5
    matrix33 inertia{};                        // with HAVOK_BODY_FLAG_INERTIA_GIVEN
    vector3 center_of_mass{0.0f, 0.0f, 0.0f};  // with HAVOK_BODY_FLAG_INERTIA_GIVEN
    uint32_t flags = 0;                        // HAVOK_BODY_FLAG_*
    int32_t shape_index = -1;                  // shape-table entry (kind 5); property 12 unless -1
    const havok_filter_list* child_filters = nullptr;
    uint8_t quality_type = 0;
    uint8_t motion_type = 1;  // MOTION_DYNAMIC
    uint8_t shape_keys_per_contact = 0;
    vector3 box_offset{0.0f, 0.0f, 0.0f};  // box centre from the body origin
};

// ---- creation and lifetime ----

// A new body, or -1 (no world yet, no free handle or body id, no shape). Rewrites the
// description: a non-finite position becomes the origin, a non-finite
// orientation the identity, and a box without given inertia gets the box
// rule's inertia with HAVOK_BODY_FLAG_INERTIA_GIVEN set, so a second
// creation from the same record reuses it.
havok_body_handle havok_body_create(havok_body_desc* desc);
// Out of the world (or into the open removal batch) and the handle freed.
void havok_body_destroy(havok_body_handle handle);
// Brackets mass creation and removal: bodies wait in lists of 2,000 that are
// flushed when full and at the end. Mode 1 adds them asleep.
void havok_body_batch_begin(uint8_t mode);
void havok_body_batch_flush();
void havok_body_batch_end();
// The body takes the shape-table entry's shape (rebuilt; after the step
// when asked during it).
void havok_body_set_shape(havok_body_handle handle, int32_t shape_index);
// Queued (at most 128 per pass, once each) and made dynamic after the step.
void havok_body_queue_make_dynamic(havok_body_handle handle);
// The pass's deferred work after the step.
void havok_body_process_make_dynamic();
void havok_body_process_shape_changes();
// Every handle free and every id slot empty (world creation, level start).
// The handle stack is refilled with the free handles only.
void havok_body_table_clear();
void havok_rigid_body_table_reset();
void havok_body_handles_refill();

// ---- body ids ----

// A body made from the info with its id in property 8, or 0 (no slot).
havok_body_id havok_rigid_body_create(const hkpRigidBodyCinfo& info);
void havok_rigid_body_release(havok_body_id id);
// The id, or -1 for a body without one.
havok_body_id havok_rigid_body_get_id(const hkpRigidBody* body);
// The body of exactly this id, or null.
hkpRigidBody* havok_body_from_handle(havok_body_id id);
bool havok_rigid_body_get_transform(havok_body_id id, vector3* position, matrix33* orientation);
void havok_rigid_body_set_filter_info(hkpRigidBody* body, uint32_t info);
void havok_rigid_body_set_gravity_factor(hkpRigidBody* body, float factor);

// ---- operations by handle (bad handles and empty entries are ignored;
// getters answer the neutral value) ----

hkpRigidBody* havok_body_get(havok_body_handle handle);
// The body id; 0 for a bad handle or empty entry; -1 without property 8.
havok_body_id havok_body_handle_validate(havok_body_handle handle);
// Added unless the key is present.
void havok_body_set_property(havok_body_handle handle, uint32_t key, uint64_t value);
bool havok_body_get_transform(havok_body_handle handle, vector3* position, matrix33* orientation);
// Rows: the three axes with w 0, then the position with w 1.
bool havok_body_get_matrix(havok_body_handle handle, matrix44* out);
// Ignored while the world steps.
void havok_body_set_rotation(havok_body_handle handle, const matrix33& orientation);
void havok_body_set_transform(havok_body_handle handle, const vector3& position, const matrix33& orientation);
vector3 havok_body_get_linear_velocity(havok_body_handle handle);
vector3 havok_body_get_angular_velocity(havok_body_handle handle);
// Wake the body first. Non-finite values are refused by the layer (false).
bool havok_body_set_linear_velocity(havok_body_handle handle, const vector3& velocity);
bool havok_body_set_angular_velocity(havok_body_handle handle, const vector3& velocity);
void havok_body_zero_velocity(havok_body_handle handle);
void havok_body_apply_impulse(havok_body_handle handle, const vector3& impulse);
void havok_body_apply_angular_impulse(havok_body_handle handle, const vector3& impulse);
void havok_body_apply_point_impulse(havok_body_handle handle, const vector3& impulse, const vector3& point);
// The impulse mass x velocity.
void havok_body_add_velocity(havok_body_handle handle, const vector3& velocity);
// Velocities that bring the body to the target in `seconds`; nothing for
// seconds <= 0 or not finite.
void havok_body_apply_hard_keyframe(havok_body_handle handle, const matrix33& orientation, const vector3& position,
                                    float seconds);
// The mass in all four lanes; zero for a bad handle.
vector4 havok_body_get_mass(havok_body_handle handle);
// HAVOK_FILTER_IDLE for a bad handle.
uint32_t havok_body_get_filter_info(havok_body_handle handle);
void havok_body_set_filter_info(havok_body_handle handle, uint32_t info);
// restore false: saves the body's word in *saved and parks it on the idle
// word (unless it is parked already); restore true: puts *saved back when
// it differs. The filter is re-run either way.
void havok_body_filter_switch(hkpRigidBody* body, uint32_t* saved, bool restore);
void havok_body_set_motion_type(havok_body_handle handle, int32_t type);
void havok_body_set_gravity_factor(havok_body_handle handle, float factor);
bool havok_body_is_active(havok_body_handle handle);
bool havok_body_is_in_world(havok_body_handle handle);
bool havok_body_handle_is_dynamic(havok_body_handle handle);
bool havok_body_is_dynamic(const hkpRigidBody* body);
void havok_body_deactivate(havok_body_handle handle);
// A conveyor velocity on the body, kept in its entry (the destruction takes
// it off again).
void havok_body_set_surface_utility(havok_body_handle handle, const vector3& velocity);
